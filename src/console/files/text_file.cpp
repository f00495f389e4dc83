#include "console/files/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "com/olecheck.h"
#include "console/files/codepage.h"

namespace console {

void WriteTextFile(const std::string& path, std::string_view utf8, int codePage) {
  std::string bytes = EncodeFromUtf8(utf8, codePage);
  if (codePage == kUtf8CodePage) bytes.insert(0, "\xEF\xBB\xBF");

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw com::Error("Cannot create file \"" + path + "\". " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      throw com::Error("Cannot write file \"" + path + "\". " + std::strerror(error));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) throw com::Error("Cannot write file \"" + path + "\". " + std::strerror(errno));
}

}  // namespace console
