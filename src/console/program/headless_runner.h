// The scripted run of the form without a window (vostelcl --headless): one
// command a line, answers printed as text.
//
//   click NAME            clicks the button named NAME
//   select NAME TEXT      selects the list box item whose text is TEXT exactly
//   select NAME #I        selects the list box item at index I
//   unselect NAME         leaves no item of the list box selected
//   type NAME TEXT        sets the text of an edit box; for the memo Erori,
//                         appends TEXT as a line typed by the user
//   dialog open PATH      the answer of the next open-file dialog
//   dialog cancel
//   panel                 prints "panel N" and then each line of Erori
//   list NAME             prints "list NAME N selected I" and then each item
//   cursor                prints "cursor crDefault" or "cursor crHourGlass"
//
// TEXT is everything after the one blank that follows NAME, blanks
// included. Blank lines and lines starting with '#' are skipped; a CR before
// the line's end is dropped. Message boxes and error boxes are printed by the
// backend's hooks (see MessagePrinter).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "console/form/ClVostel.h"
#include "ui/headless_backend.h"

namespace console {

// The text with backslash, CR, LF and tab written as \\, \r, \n and \t.
std::string EscapeText(std::string_view text);

// Hooks of the headless backend that print "message: TEXT" and
// "error: TEXT" (escaped) to `out`, in line with the runner's own output.
ui::HeadlessHooks MessagePrinter(std::ostream& out);

// Runs `script` on `form`, whose backend is `app`. Returns 0 when the script
// has ended; 2 after printing "vostelcl: LINE: what went wrong" to `err` at
// the first unknown command, unknown control, control of the wrong kind,
// missing list item or malformed argument (the commands before it have run).
int RunHeadlessScript(std::istream& script, TForm1& form, ui::HeadlessBackend& app, std::ostream& out,
                      std::ostream& err);

}  // namespace console
