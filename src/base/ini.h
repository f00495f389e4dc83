// The one reader of INI-style text, under the console's settings, the class
// registry and the server's settings:
//
//   ; comment            # comment
//   [Section]
//   Key = value
//
// A UTF-8 byte order mark at the start is skipped; lines end at '\n'; blanks
// and tabs around lines, names, keys and values are not part of them, nor
// are carriage returns after them; empty lines and lines starting with ';' or '#' are
// skipped. What a section or key means, and what to do with a line that is
// neither, is each caller's business.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace base {

struct IniLine {
  enum class Kind {
    Section,    // "[name]"
    Entry,      // "key = value"
    Malformed,  // "[" without "]", or no "="
  };
  Kind kind = Kind::Malformed;
  size_t number = 0;       // 1 for the first line of the text
  std::string_view text;   // the whole line, without blanks at the ends
  std::string_view name;   // Section: the name inside the brackets; Entry: the key
  std::string_view value;  // Entry: the value
};

// Hands out the meaningful lines of a text one by one; views into that text,
// which must outlive the reader.
class IniReader {
 public:
  explicit IniReader(std::string_view text);
  // The next section header, entry or malformed line; nullopt at the end.
  std::optional<IniLine> Next();

 private:
  std::string_view rest_;
  size_t number_ = 0;
};

}  // namespace base
