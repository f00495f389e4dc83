// Reading a document file that a caller names by path (GetDocFromFile), only
// from inside the server's documents folder: drive-letter paths ("c:\x.ini")
// map to folders by setting, and a path that leads outside the documents
// folder (absolute elsewhere, climbing with "..", or through a symbolic link
// that points out) is refused. The server never opens an arbitrary file for
// a caller. Folder and file names that exist only in another letter case are
// found as the console finds them (base/name_case.h).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct DocumentFolders {
  std::filesystem::path documents;
  // Drive letter (upper case) -> folder. A letter without a mapping stands
  // for the documents folder's subfolder of that letter (c:\x -> <documents>/c/x).
  std::map<char, std::filesystem::path> drives;
};

struct FileRead {
  bool ok = false;
  std::vector<std::string> lines;  // UTF-8, without line terminators
  std::string error;               // why the file was not read
};

inline constexpr size_t kMaxDocumentFileSize = 16 * 1024 * 1024;

FileRead ReadDocumentFile(const DocumentFolders& folders, std::string_view caller_path);

// Splits text at CR LF, LF and lone CR; a final terminator adds no line.
std::vector<std::string> SplitLines(std::string_view text);
// Bytes of a text file as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16
// with a mark (LE or BE) is converted, anything else is taken as UTF-8 with
// invalid sequences replaced.
std::string DecodeText(std::string_view bytes);

}  // namespace server
