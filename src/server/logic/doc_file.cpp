#include "server/logic/doc_file.h"
#include "base/ascii.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "base/name_case.h"
#include "base/utf.h"
#include "server/logic/text.h"

namespace server {

namespace {

FileRead Fail(std::string error) {
  FileRead r;
  r.error = std::move(error);
  return r;
}

// `start` followed by `names`, each name as the folder reached so far holds
// it without regard to letter case (the rule the console follows); a name
// the folder does not hold stays as written. Only names are looked up here:
// where the result leads is checked afterwards.
std::filesystem::path FindNamesIgnoringCase(std::filesystem::path start, const std::filesystem::path& names) {
  for (const std::filesystem::path& name : names) {
    if (name.empty()) continue;
    start /= base::FindNameInFolder(start.string(), name.string()).value_or(name.string());
  }
  return start;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string DecodeText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return SanitizeUtf8(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return base::Utf16BytesToUtf8(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return base::Utf16BytesToUtf8(bytes.substr(2), true);
  return SanitizeUtf8(bytes);
}

FileRead ReadDocumentFile(const DocumentFolders& folders, std::string_view caller_path) {
  namespace fs = std::filesystem;
  std::string path(base::Trim(caller_path));
  if (path.empty()) return Fail("Calea fisierului lipseste");
  if (path.find('\0') != std::string::npos) return Fail("Calea fisierului contine caractere nepermise");
  std::string shown = path;

  fs::path base = folders.documents;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    char drive = static_cast<char>(base::Upper(path.substr(0, 1))[0]);
    auto mapped = folders.drives.find(drive);
    base = mapped != folders.drives.end() ? mapped->second
                                          : folders.documents / std::string(1, static_cast<char>(drive - 'A' + 'a'));
    path = path.substr(2);
    while (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.erase(0, 1);
  } else if (path.substr(0, 2) == "\\\\" || path.substr(0, 2) == "//") {
    return Fail("Caile de retea nu sunt permise: " + shown);
  }
  for (char& c : path)
    if (c == '\\') c = '/';

  fs::path requested(path);
  for (const fs::path& part : requested)
    if (part == "..") return Fail("Calea " + shown + " urca in afara dosarului de documente (..)");
  fs::path full = requested.is_absolute() ? FindNamesIgnoringCase("/", requested.relative_path())
                                          : FindNamesIgnoringCase(base, requested);

  std::error_code ec;
  fs::path root = fs::canonical(folders.documents, ec);
  if (ec) return Fail("Dosarul de documente " + folders.documents.string() + " nu exista");
  fs::path target = fs::weakly_canonical(full, ec);
  if (ec) return Fail("Calea " + shown + " nu poate fi citita: " + ec.message());
  fs::path inside = target.lexically_relative(root);
  if (inside.empty() || inside == "." || *inside.begin() == "..")
    return Fail("Calea " + shown + " este in afara dosarului de documente");

  // Walk down from the documents folder one component at a time without
  // following links, so that nothing swapped in after the check leads out.
  base::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return Fail("Dosarul de documente nu poate fi deschis: " + std::string(std::strerror(errno)));
  std::vector<fs::path> parts(inside.begin(), inside.end());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    base::UniqueFd next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) {
      if (errno == ENOENT) return Fail("Fisierul " + shown + " nu exista");
      return Fail("Calea " + shown + " nu poate fi deschisa: " + std::strerror(errno));
    }
    dir = std::move(next);
  }
  base::UniqueFd file(::openat(dir.Get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.Valid()) {
    if (errno == ENOENT) return Fail("Fisierul " + shown + " nu exista");
    return Fail("Fisierul " + shown + " nu poate fi deschis: " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Fail("Calea " + shown + " nu este un fisier obisnuit");
  if (static_cast<size_t>(info.st_size) > kMaxDocumentFileSize)
    return Fail("Fisierul " + shown + " depaseste " + std::to_string(kMaxDocumentFileSize / (1024 * 1024)) + " MiB");

  std::string bytes;
  if (const int error = base::ReadAll(file.Get(), &bytes, kMaxDocumentFileSize); error == EFBIG)
    return Fail("Fisierul " + shown + " este prea mare");
  else if (error != 0)
    return Fail("Fisierul " + shown + " nu poate fi citit: " + std::strerror(error));
  FileRead result;
  result.ok = true;
  result.lines = SplitLines(DecodeText(bytes));
  return result;
}

}  // namespace server
