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
//   clear NAME            empties an edit box or the memo Erori
//   expect ...            an assertion (see assertions.h); one that does not
//                         hold is reported and the run goes on
//   server KIND           talks to another server from here on: drops the
//                         reference and creates the server anew as KIND
//                         says: inprocess, local, remote (the settings'
//                         machine) or default (the console's own choice)
//
// TEXT is everything after the one blank that follows NAME, blanks
// included. Blank lines and lines starting with '#' are skipped; a CR before
// the line's end is dropped. Message boxes and error boxes are printed by the
// backend's hooks (see MessagePrinter).
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "console/form/ClVostel.h"
#include "console/program/junit_report.h"
#include "console/program/script.h"
#include "console/program/session_recorder.h"
#include "ui/headless_backend.h"

namespace console {

// The text with backslash, CR, LF and tab written as \\, \r, \n and \t.
std::string EscapeText(std::string_view text);

// Hooks of the headless backend that print "message: TEXT" and
// "error: TEXT" (escaped) to `out`, in line with the runner's own output.
ui::HeadlessHooks MessagePrinter(std::ostream& out);

// What a run does beside running the commands; every member is optional.
struct ScriptRun {
  // Records the commands that act on the form as they run.
  SessionRecorder* recorder = nullptr;
  // Chooses the server that the next creation makes ("server KIND"); without
  // it a "server" line stops the run with status 2.
  std::function<void(std::string_view kind)> selectServer;
  // Receives every assertion's result and the error that stopped the run.
  RunReport* report = nullptr;
  // Called before command `index` of the script runs, and with the number of
  // commands once the last one has run.
  std::function<void(size_t index)> beforeCommand;
};

// Runs `script` on `form`, whose backend is `app`. Before anything runs,
// every control the script names is checked: an unknown one, or one of the
// wrong kind, prints "vostelcl: FILE:LINE: expected ..." to `err` (each
// such line) and returns 2. A failed assertion prints
// "vostelcl: FILE:LINE: assertion failed: LINE" with what was expected and
// what was found to `err`, and the run goes on. Returns 0 when the script
// has ended and every assertion held, 1 when one did not, and 2 after
// printing "vostelcl: FILE:LINE: what went wrong" when a list item to select
// is missing or a "server" line cannot be run (the commands before it have
// run).
int RunScript(const Script& script, TForm1& form, ui::HeadlessBackend& app, std::ostream& out, std::ostream& err,
              const ScriptRun& run = {});

// Reads and runs a script; `file` names it in messages. A line that does not
// parse prints "vostelcl: FILE:LINE: expected ..., got ..." for each such
// line and returns 2 before anything runs.
int RunHeadlessScript(std::istream& script, TForm1& form, ui::HeadlessBackend& app, std::ostream& out,
                      std::ostream& err, const ScriptRun& run = {}, const std::string& file = "<stdin>");

}  // namespace console
