// Paths to and from the UTF-8 text the server works in. On the platform a
// std::filesystem::path made from a narrow string reads it in the ANSI code
// page, which garbles every name beyond ASCII (a document named "fișă.txt"):
// paths made from text, and text made from paths, go through these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace server {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace server
