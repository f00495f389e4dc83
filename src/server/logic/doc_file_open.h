// Reading a file below the documents folder so that nothing swapped in
// after the path was checked (a link, a junction) leads out of the folder:
// one file per platform (doc_file_open_posix.cpp, doc_file_open_windows.cpp).
#pragma once

#include <filesystem>
#include <string>

namespace server {

// Reads the regular file `inside` (relative, without "..") below `root` (a
// canonical folder), at most kMaxDocumentFileSize bytes. On failure returns
// false with *error saying why, naming the file as `shown`.
bool ReadFileBelow(const std::filesystem::path& root, const std::filesystem::path& inside, const std::string& shown,
                   std::string* bytes, std::string* error);

}  // namespace server
