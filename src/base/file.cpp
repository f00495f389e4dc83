/*
 * POSIX descriptor calls are wrapped so that each returns 0 or an errno value rather than -1 with
 * errno set. Every transfer loop retries EINTR and carries on after a partial read or write. The
 * platform branches add binary mode, no inheritance by child programs, and UTF-16 file names.
 */
#include "base/file.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>

#include "base/utf.h"

namespace base {

void UniqueFd::Reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() noexcept {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  // fd_ is set to -1 even when close fails, so a later Reset or the destructor never closes the
  // number a second time.
  return rc == 0 ? 0 : errno;
}

int ReadAll(int fd, std::string* out, size_t limit) {
  // The limit is checked only after each append, so when EFBIG comes back *out can hold up to one
  // 64 KiB buffer more than `limit`.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out->append(buffer, static_cast<size_t>(n));
    if (out->size() > limit) return EFBIG;
  }
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that moves no bytes while data remains would loop forever, so it is reported as EIO.
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int WriteAllAt(int fd, long long offset, std::string_view data) {
#ifdef _WIN32
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return errno;
  return WriteAll(fd, data);
#else
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return 0;
#endif
}

int OpenFile(const std::string& path, int flags, int mode) {
#ifdef _WIN32
  const std::u16string wide = Utf8ToUtf16(path);
  return ::_wopen(reinterpret_cast<const wchar_t*>(wide.c_str()), flags | _O_BINARY | _O_NOINHERIT, mode);
#else
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

bool LocalTime(std::time_t time, std::tm* out) {
#ifdef _WIN32
  return ::localtime_s(out, &time) == 0;
#else
  return ::localtime_r(&time, out) != nullptr;
#endif
}

}  // namespace base
