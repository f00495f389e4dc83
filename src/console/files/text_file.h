// Writing a text to a file in a platform code page.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Creates the file at `path` (replacing one of that name) holding `utf8`
// encoded in `codePage` (EncodeFromUtf8); for 65001 the UTF-8 byte-order mark
// comes first, for every other code page there is no mark. Throws com::Error
// 'Cannot create file "PATH". REASON' (REASON being the system's text) when
// the file cannot be created; nothing is written then. The text is encoded
// before the file is touched, so an unsupported code page leaves any old file
// as it was.
void WriteTextFile(const std::string& path, std::string_view utf8, int codePage);

// Creates the file at `path` (replacing one of that name) holding `bytes` as
// they are, with the errors of WriteTextFile.
void WriteBytesFile(const std::string& path, std::string_view bytes);

}  // namespace console
