// The project's file-descriptor holder and its whole-file read and write:
// interrupted calls (EINTR) are retried and short reads and writes continued
// here, once, for every layer.
#pragma once

#include <cstddef>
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

}  // namespace base
