// Fitting a long text into a message box. A box grows with its text, so a
// server's description of many kilobytes would give a box taller than the
// screen with its button out of reach. Such a text is shown as its start in
// the box and whole behind the box's details, where it scrolls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

struct BoxText {
  std::string shown;    // the box's text
  std::string details;  // the whole text when `shown` is only its start; "" otherwise
};

struct BoxTextLimits {
  std::size_t lines = 15;        // lines of the text (its own line breaks)
  std::size_t characters = 600;  // characters (code points) over all lines
};

// A text within both limits is shown unchanged, without details. A longer
// one is cut where the first limit is passed: after the last whole line that
// fits, or inside an overlong line at its last blank (at the limit itself
// when the text has neither, never inside a UTF-8 sequence); " …" follows
// the cut, and `details` holds the whole text.
BoxText FitBoxText(std::string_view text, BoxTextLimits limits = {});

}  // namespace ui
