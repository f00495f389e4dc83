#include "ui/lines.h"

namespace ui {

namespace {

// Calls onLine for each line of `text`; the piece after the last break is a
// line only when it is not empty.
template <typename F>
void ForEachLine(std::string_view text, F onLine) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      onLine(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) onLine(text.substr(start));
}

}  // namespace

std::vector<std::string> SplitText(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

void AppendAsLines(std::string& out, std::string_view line) {
  // Copies the runs between CRs whole; an LF passes through as it is.
  std::size_t start = 0;
  for (std::size_t cr = line.find('\r'); cr != std::string_view::npos; cr = line.find('\r', start)) {
    out.append(line.substr(start, cr - start));
    out.push_back('\n');
    start = cr + 1;
    if (start < line.size() && line[start] == '\n') ++start;
  }
  out.append(line.substr(start));
  out.push_back('\n');
}

}  // namespace ui
