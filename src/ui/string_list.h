// An ordered list of UTF-8 lines that keeps the order in which lines are added
// (the row buffer of handlers that fill the panel in one assignment).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class StringList {
 public:
  StringList() = default;
  explicit StringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // The lines of `text` split at CR LF, CR or LF; a break at the very end
  // closes the last line ("a\r\nb\r\n" gives two lines).
  static StringList FromText(std::string_view text);

  // Adds `line` as the new last line, unchanged (line breaks inside it are
  // kept and only split when the list is put into a memo).
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  int Count() const { return static_cast<int>(lines_.size()); }

  // Throws ListIndexError when `index` is outside 0..Count()-1.
  const std::string& operator[](int index) const;

  const std::vector<std::string>& Lines() const& { return lines_; }
  // Moves the lines out, leaving the list empty.
  std::vector<std::string> TakeLines() { return std::exchange(lines_, {}); }

  // Every line followed by CR LF; an empty list gives "".
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace ui
