#include "ui/box_text.h"

namespace ui {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

BoxText FitBoxText(std::string_view text, BoxTextLimits limits) {
  constexpr auto npos = std::string_view::npos;
  std::size_t lines = 1;
  std::size_t characters = 0;
  std::size_t lineEnd = npos;  // where the last whole line that fits ends
  std::size_t blank = npos;    // the last blank of the line being read
  std::size_t cut = npos;
  for (std::size_t i = 0; i < text.size() && cut == npos; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lineEnd = i;
      blank = npos;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (++lines > limits.lines) cut = lineEnd;
    } else if (!IsContinuation(c) && ++characters > limits.characters) {
      // Too many characters: cut the line at its last blank, or at the end
      // of the line before it, or here.
      cut = blank != npos ? blank : lineEnd != npos ? lineEnd : i;
    } else if (c == ' ' || c == '\t') {
      blank = i;
    }
  }
  if (cut == npos) return {std::string(text), {}};

  std::string shown(text.substr(0, cut));
  while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.pop_back();
  shown += shown.empty() ? "…" : " …";
  return {std::move(shown), std::string(text)};
}

}  // namespace ui
