#include "console/files/documents_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

#include "base/file.h"
#include "base/utf.h"
#include "com/hresult.h"
#include "com/olecheck.h"
#include "console/files/codepage.h"
#include "ui/lines.h"

namespace console {

namespace {

// What the platform says when another program holds the file for writing.
constexpr std::string_view kInUse = "The process cannot access the file because it is being used by another process.";
constexpr std::string_view kNotAFile = "Not a regular file";

[[noreturn]] void ThrowCannotOpen(const std::string& path, std::string_view reason) {
  throw com::Error("Cannot open file \"" + path + "\". " + std::string(reason));
}

}  // namespace

void ThrowCannotRead(const std::string& path, int error) {
  throw com::Error("Cannot read file \"" + path + "\". " + std::strerror(error));
}

#ifdef _WIN32

namespace {

// The system's text for the calling thread's last error.
std::string LastErrorText() { return com::SystemErrorText(HRESULT_FROM_WIN32(GetLastError())); }

}  // namespace

base::UniqueFd OpenDocumentFile(const std::string& path) {
  // Shared for reading only: the system refuses the file while another
  // program holds it open for writing (with its own text for that), and
  // keeps writers out until the descriptor is closed.
  const std::u16string name = base::Utf8ToUtf16(path);
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowCannotOpen(path, LastErrorText());
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    ThrowCannotOpen(path, kNotAFile);
  }
  // The descriptor owns the handle from here on.
  base::UniqueFd file(_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY));
  if (!file.Valid()) {
    CloseHandle(handle);
    ThrowCannotOpen(path, std::strerror(errno));
  }
  return file;
}

#else

namespace {

// Whether some process holds the regular file open for writing (or mapped
// for writing), as far as this system tells: a read lease can be taken only
// while nobody does. It tells for files the user owns (any file for a
// privileged process) on local file systems with leases enabled; elsewhere
// the lease is refused for other reasons, and the answer is no.
bool OpenForWritingElsewhere(int fd) {
  // The lease is given back at once. A writer opening the file meanwhile
  // makes the system tell the holder by a signal, by default SIGIO, which
  // would end the program; SIGURG, which is ignored unless handled, is asked
  // for in its place.
  ::fcntl(fd, F_SETSIG, SIGURG);
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

}  // namespace

base::UniqueFd OpenDocumentFile(const std::string& path) {
  // Non-blocking, so that naming a pipe cannot hang the console; only
  // regular files are documents. Closed when dropped, which also drops its lock.
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) ThrowCannotOpen(path, std::strerror(errno));

  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) ThrowCannotOpen(path, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) ThrowCannotOpen(path, std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) ThrowCannotOpen(path, kNotAFile);

  // Writers that lock the file wait until it has been read; a file that a
  // writer holds locked is not read half-written. File systems without locks
  // are read without one.
  if (::flock(file.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) ThrowCannotOpen(path, kInUse);
  // Writers that do not lock are refused too while they hold the file open.
  if (OpenForWritingElsewhere(file.Get())) ThrowCannotOpen(path, kInUse);
  return file;
}

#endif  // _WIN32

namespace {

// The bytes of the file at `path`, read whole under a shared lock.
std::string ReadWhole(const std::string& path) {
  const base::UniqueFd file = OpenDocumentFile(path);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) ThrowCannotOpen(path, std::strerror(errno));
  std::string bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  if (const int error = base::ReadAll(file.Get(), &bytes)) ThrowCannotRead(path, error);
  return bytes;
}

}  // namespace

ByteOrderMark DetectByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return {DocumentEncoding::Utf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return {DocumentEncoding::Utf16Le, 2};
  if (bytes.starts_with("\xFE\xFF")) return {DocumentEncoding::Utf16Be, 2};
  return {};
}

std::string DecodeDocumentText(std::string_view bytes, int ansiCodePage) {
  const ByteOrderMark mark = DetectByteOrderMark(bytes);
  bytes.remove_prefix(mark.length);
  switch (mark.encoding) {
    case DocumentEncoding::Utf8:
      return DecodeToUtf8(bytes, kUtf8CodePage);
    case DocumentEncoding::Utf16Le:
      return base::Utf16BytesToUtf8(bytes, false);
    case DocumentEncoding::Utf16Be:
      return base::Utf16BytesToUtf8(bytes, true);
    case DocumentEncoding::Ansi:
      break;
  }
  return DecodeToUtf8(bytes, ansiCodePage);
}

std::vector<std::string> DocumentLines(std::string_view bytes, int ansiCodePage) {
  return ui::SplitText(DecodeDocumentText(bytes, ansiCodePage));
}

std::vector<std::string> ReadDocumentFile(const std::string& path, int ansiCodePage) {
  // Each stage's buffer is dropped before the next one is built, so at most
  // two copies of the content are held at a time.
  std::string text;
  {
    const std::string bytes = ReadWhole(path);
    text = DecodeDocumentText(bytes, ansiCodePage);
  }
  return ui::SplitText(text);
}

}  // namespace console
