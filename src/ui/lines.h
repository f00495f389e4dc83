// Splitting text into lines. A line break is CR LF, a lone CR or a lone LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The lines that `text` shows when put into a multi-line text control as
// whole text: "a\r\nb" and "a\r\nb\r\n" both give {"a", "b"} (a break at the
// very end closes the last line and opens none), "" gives {}, "\r\n" gives
// {""}.
std::vector<std::string> SplitText(std::string_view text);

// Appends `line` to `out` as one or more whole lines, each ended by '\n':
// every break inside it ends a line, so "a\r\nb" adds "a\nb\n" and "" adds
// "\n". This is the form in which backends receive appended lines.
void AppendAsLines(std::string& out, std::string_view line);

}  // namespace ui
