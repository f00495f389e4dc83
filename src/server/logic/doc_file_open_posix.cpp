/*
 * Reads a document file by opening the documents folder and then descending one path component at
 * a time with openat and O_NOFOLLOW, so a symbolic link met at any component makes the open fail
 * instead of being followed. The last component is opened the same way, checked to be a regular
 * file within kMaxDocumentFileSize, and read whole into *bytes. Every failure goes through Fail,
 * which stores a message naming the file as `shown` and returns false.
 */
#include "server/logic/doc_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/file.h"
#include "server/logic/doc_file.h"

namespace server {

namespace fs = std::filesystem;

bool ReadFileBelow(const fs::path& root, const fs::path& inside, const std::string& shown, std::string* bytes,
                   std::string* error) {
  auto Fail = [&](std::string why) {
    *error = std::move(why);
    return false;
  };
  // Walk down from the documents folder one component at a time without
  // following links, so that nothing swapped in after the check leads out.
  base::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return Fail("Dosarul de documente nu poate fi deschis: " + std::string(std::strerror(errno)));
  std::vector<fs::path> parts(inside.begin(), inside.end());
  // Every component except the last must be a directory, opened relative to the previous one;
  // moving next into dir closes the parent, so dir always holds the deepest folder reached.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    base::UniqueFd next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) {
      if (errno == ENOENT) return Fail("Fisierul " + shown + " nu exista");
      return Fail("Calea " + shown + " nu poate fi deschisa: " + std::strerror(errno));
    }
    dir = std::move(next);
  }
  // O_NONBLOCK keeps the open from waiting when the name is a FIFO; the fstat check below then
  // rejects anything that is not a regular file.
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

  // ReadAll is capped at the same limit, so a file that grew after fstat yields EFBIG; any other
  // nonzero result is an errno value.
  if (const int read = base::ReadAll(file.Get(), bytes, kMaxDocumentFileSize); read == EFBIG)
    return Fail("Fisierul " + shown + " este prea mare");
  else if (read != 0)
    return Fail("Fisierul " + shown + " nu poate fi citit: " + std::strerror(read));
  return true;
}

}  // namespace server
