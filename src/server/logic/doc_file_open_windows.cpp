// The platform has no openat: the file is opened without following a
// reparse point at its own name, and the path the platform then reports for
// the open handle (links and junctions on the way resolved) must still lie
// in the documents folder. Other programs may read the file meanwhile, but
// one that holds it open for writing makes the read fail (no half-written
// document is taken).
#include "server/logic/doc_file_open.h"

#include <windows.h>

#include <system_error>

#include "server/logic/doc_file.h"

namespace server {

namespace fs = std::filesystem;

namespace {

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

std::string SystemText(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// The platform's final path of an open file, without the "\\?\" prefix.
fs::path FinalPath(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
  else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
  return path;
}

bool Below(const fs::path& root, const fs::path& file) {
  auto lower = [](std::wstring s) {
    CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
  };
  fs::path relative = fs::path(lower(file.wstring())).lexically_relative(lower(root.wstring()));
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace

bool ReadFileBelow(const fs::path& root, const fs::path& inside, const std::string& shown, std::string* bytes,
                   std::string* error) {
  auto Fail = [&](std::string why) {
    *error = std::move(why);
    return false;
  };
  const fs::path full = root / inside;
  Handle file;
  file.h = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file.h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Fail("Fisierul " + shown + " nu exista");
    return Fail("Fisierul " + shown + " nu poate fi deschis: " + SystemText(code));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
    return Fail("Calea " + shown + " nu este un fisier obisnuit");
  std::error_code ec;
  fs::path realRoot = fs::canonical(root, ec);
  fs::path real = FinalPath(file.h);
  if (ec || real.empty() || !Below(realRoot, real)) return Fail("Calea " + shown + " este in afara dosarului de documente");
  const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > kMaxDocumentFileSize)
    return Fail("Fisierul " + shown + " depaseste " + std::to_string(kMaxDocumentFileSize / (1024 * 1024)) + " MiB");

  bytes->clear();
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.h, buffer, sizeof buffer, &got, nullptr))
      return Fail("Fisierul " + shown + " nu poate fi citit: " + SystemText(GetLastError()));
    if (got == 0) return true;
    if (bytes->size() + got > kMaxDocumentFileSize) return Fail("Fisierul " + shown + " este prea mare");
    bytes->append(buffer, got);
  }
}

}  // namespace server
