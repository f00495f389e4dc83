// A headless script read whole before it runs: one command a line (see
// headless_runner.h for the commands, assertions.h for "expect"), each with
// the line it came from, so that every message can name the file and line.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/program/assertions.h"

namespace console {

enum class Verb { Click, Select, Unselect, Type, Clear, Dialog, Panel, List, Cursor, Expect, Server };

struct Command {
  int line = 0;        // from 1
  std::string source;  // the line as written, without its line break
  Verb verb = Verb::Click;
  std::string name;    // the control; for dialog "open" or "cancel"; for server its kind
  std::string text;    // select and type: TEXT; dialog open: PATH
  std::optional<Assertion> expect;
};

struct Script {
  std::string file;  // as given, for messages
  std::vector<Command> commands;
};

// Every line that does not parse, one "FILE:LINE: expected ..., got ..."
// a line, in what().
class ScriptSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole script. Blank lines and lines starting with '#' are
// skipped; a CR before a line's end is dropped. Throws ScriptSyntaxError
// naming every line that does not parse.
Script ParseScript(std::istream& in, const std::string& file);

// The server kinds of "server KIND": "default" (the console's own choice),
// "inprocess", "local" and "remote".
bool IsServerKind(std::string_view kind);

}  // namespace console
