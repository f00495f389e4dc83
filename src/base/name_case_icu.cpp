// Case folding by ICU and the folder search of POSIX systems, where file
// names are byte strings compared exactly by the file system.
#include <dirent.h>
#include <sys/stat.h>
#include <unicode/uchar.h>

#include <memory>

#include "base/name_case.h"
#include "base/name_case_platform.h"

namespace base {

namespace detail {

char32_t SimpleCaseFold(char32_t code) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(code), U_FOLD_CASE_DEFAULT));
}

}  // namespace detail

namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

std::optional<std::string> FindNameInFolder(const std::string& folder, std::string_view name) {
  if (name == "." || name == "..") return std::string(name);
  const std::string base = folder.empty() ? "/" : folder;
  struct stat info;
  if (::lstat((base + "/" + std::string(name)).c_str(), &info) == 0) return std::string(name);

  std::unique_ptr<DIR, FolderCloser> entries(::opendir(base.c_str()));
  if (!entries) return std::nullopt;
  const std::u32string wanted = FoldCase(name);
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (found && candidate >= *found) continue;
    if (FoldCase(candidate) == wanted) found = std::string(candidate);
  }
  return found;
}

}  // namespace base
