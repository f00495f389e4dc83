// The project's file-descriptor holder and its whole-file read and write:
// interrupted calls (EINTR) are retried and short reads and writes continued
// here, once, for every layer.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace base {

// Owns one open file descriptor (or none, -1) and closes it when destroyed.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  // Gives up ownership: the caller closes the descriptor.
  int Release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the held descriptor (if any) and holds `fd`.
  void Reset(int fd = -1) noexcept;
  // Closes the held descriptor now; 0, or the errno of a failed close
  // (which for a written file can be the first sign of a lost write).
  int Close() noexcept;

 private:
  int fd_;
};

// Appends everything `fd` yields until end of file to *out. 0 on success,
// else the errno of the failed read, or EFBIG as soon as *out holds more than
// `limit` bytes.
int ReadAll(int fd, std::string* out, size_t limit = std::numeric_limits<size_t>::max());

// Writes all of `data`. 0 on success, else the errno of the failed write.
int WriteAll(int fd, std::string_view data);

// Writes all of `data` at byte `offset` of the file, leaving the file
// position where it was on systems with pwrite (moved on the platform).
// 0 on success, else the errno of the failed write.
int WriteAllAt(int fd, long long offset, std::string_view data);

// Opens the file at `path` (UTF-8) with open()'s flags (O_RDONLY,
// O_WRONLY | O_CREAT | O_TRUNC, ...) and `mode` for a new file: never
// inherited by child programs, and in binary mode on the platform (whose
// file names are UTF-16 and whose default would translate line ends).
// The descriptor, or -1 with errno set.
int OpenFile(const std::string& path, int flags, int mode = 0666);

// The file-system path of a UTF-8 file name, for the standard streams and
// std::filesystem (on the platform the name is not in the ANSI code page).
inline std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// `time` in the local time zone; false when it cannot be represented.
bool LocalTime(std::time_t time, std::tm* out);

}  // namespace base
