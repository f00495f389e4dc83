/*
 * IniReader cuts one line per step from rest_ at each '\n'. It counts every line, skipped ones
 * included, so numbers match the file. Blank and comment lines are dropped inside Next, and each
 * IniLine it returns holds views into the original text.
 */
#include "base/ini.h"

namespace base {
namespace {

// Blanks and tabs off the front; blanks, tabs and carriage returns (of
// files written with CR LF line ends) off the back.
std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

IniReader::IniReader(std::string_view text) : rest_(text) {
  // The UTF-8 byte order mark is removed once, before the first line, so it cannot hide a leading
  // comment or bracket.
  if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
}

std::optional<IniLine> IniReader::Next() {
  while (!rest_.empty()) {
    const size_t end = rest_.find('\n');
    const std::string_view raw = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    ++number_;
    const std::string_view text = TrimLine(raw);
    if (text.empty() || text.front() == ';' || text.front() == '#') continue;

    IniLine line;
    line.number = number_;
    line.text = text;
    if (text.front() == '[') {
      // "[]" passes both checks and gives a section with an empty name; a '[' line without a
      // closing bracket is returned as Malformed.
      if (text.back() == ']' && text.size() >= 2) {
        line.kind = IniLine::Kind::Section;
        line.name = TrimLine(text.substr(1, text.size() - 2));
      }
      return line;
    }
    const size_t eq = text.find('=');
    if (eq != std::string_view::npos) {
      line.kind = IniLine::Kind::Entry;
      line.name = TrimLine(text.substr(0, eq));
      line.value = TrimLine(text.substr(eq + 1));
    }
    return line;
  }
  return std::nullopt;
}

}  // namespace base
