/*
 * Holds StringList's out-of-line parts: building a list from text through SplitText, index-checked
 * reading, and joining the lines back into text.
 */
#include "ui/string_list.h"

#include "ui/error.h"
#include "ui/lines.h"

namespace ui {

StringList StringList::FromText(std::string_view text) { return StringList(SplitText(text)); }

const std::string& StringList::operator[](int index) const {
  if (index < 0 || index >= Count()) throw ListIndexError(index);
  return lines_[static_cast<std::size_t>(index)];
}

std::string StringList::Text() const {
  std::size_t size = 0;
  // Two bytes per line for the CR LF, so {"ab", ""} reserves 6 bytes.
  for (const auto& line : lines_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace ui
