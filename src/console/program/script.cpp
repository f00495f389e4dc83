/*
 * Turns a headless script into commands line by line. ParseScript drops CRs, skips blank and '#'
 * lines, and attaches "|" lines to the assertion before them when it takes a block. Every other
 * line goes to ParseLine, which picks the verb from the first word and checks the words after it.
 * Problems are gathered over the whole file and thrown together as one ScriptSyntaxError, so one
 * run names every bad line.
 */
#include "console/program/script.h"

#include "console/program/server_choice.h"

namespace console {

namespace {

// The message used when the first word is no known command.
constexpr std::string_view kCommands =
    "a command (click, select, unselect, type, clear, dialog, panel, list, cursor, expect, server)";

// Parses one line into `c`; returns what was expected when it does not parse.
std::optional<std::string> ParseLine(std::string_view line, Command& c) {
  // The first word is the verb, the second usually the control's name, and the rest its text.
  // Verbs whose name is the whole remainder re-take all of rest as the name.
  auto [word, rest] = SplitWord(line);
  auto [name, text] = SplitWord(rest);
  c.name = std::string(name);
  c.text = std::string(text);
  // Structured bindings are captured by copy: clang does not capture them by reference.
  auto needsName = [name = name, word = word](std::string_view what) -> std::optional<std::string> {
    if (name.empty()) return std::string(what) + " after \"" + std::string(word) + "\"";
    return std::nullopt;
  };
  if (word == "click") {
    c.verb = Verb::Click;
    c.name = std::string(rest);
    return needsName("a button name");
  }
  if (word == "select") {
    c.verb = Verb::Select;
    // Only a blank is checked: "select L" fails, while "select L x" parses with name L and text x.
    // Whether x is an item text or #INDEX is left to the run.
    if (rest.find(' ') == std::string_view::npos) return "a list box name and an item text or #INDEX after \"select\"";
    return std::nullopt;
  }
  if (word == "unselect") {
    c.verb = Verb::Unselect;
    c.name = std::string(rest);
    return needsName("a list box name");
  }
  if (word == "type") {
    c.verb = Verb::Type;
    return needsName("an edit box or memo name");
  }
  if (word == "clear") {
    c.verb = Verb::Clear;
    c.name = std::string(rest);
    return needsName("an edit box or memo name");
  }
  if (word == "dialog") {
    c.verb = Verb::Dialog;
    // "dialog open" requires a path and "dialog cancel" allows none; any other second word fails.
    if ((name == "open" && !text.empty()) || (name == "cancel" && text.empty())) return std::nullopt;
    return std::string("\"open PATH\" or \"cancel\" after \"dialog\"");
  }
  if (word == "panel" || word == "cursor") {
    c.verb = word == "panel" ? Verb::Panel : Verb::Cursor;
    if (rest.empty()) return std::nullopt;
    return "nothing after \"" + std::string(word) + "\"";
  }
  if (word == "list") {
    c.verb = Verb::List;
    c.name = std::string(rest);
    return needsName("a list box name");
  }
  if (word == "server") {
    c.verb = Verb::Server;
    c.name = std::string(rest);
    // The whole rest must be exactly a kind, so "server local x" fails.
    if (IsServerKind(rest)) return std::nullopt;
    return std::string("\"inprocess\", \"local\", \"remote\" or \"default\" after \"server\"");
  }
  if (word == "expect") {
    c.verb = Verb::Expect;
    std::string expected;
    // When ParseAssertion yields no assertion, what it wrote into `expected` becomes the message.
    c.expect = ParseAssertion(rest, expected);
    if (!c.expect) return expected;
    return std::nullopt;
  }
  return std::string(kCommands);
}

}  // namespace

bool IsServerKind(std::string_view kind) { return ParseServerChoice(kind).has_value(); }

Script ParseScript(std::istream& in, const std::string& file) {
  Script script{file, {}};
  std::string problems;
  std::string line;
  int number = 0;
  // Points into script.commands. It is reset before the next push_back, which could move the
  // vector's elements, so it never outlives a reallocation.
  Command* block = nullptr;  // the assertion whose "| LINE" lines are being read
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A "|" line continues the block only right after its assertion or another "|" line. One blank
    // after the bar is dropped, so "| x" and "|x" both give "x".
    if (block && line.starts_with('|')) {
      std::string_view text = std::string_view(line).substr(1);
      if (text.starts_with(' ')) text.remove_prefix(1);
      block->expect->lines.push_back(UnescapeText(text));
      continue;
    }
    block = nullptr;
    // Only a '#' in the very first column makes a comment; "  # x" goes to ParseLine and fails.
    if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#') continue;
    Command c;
    c.line = number;
    c.source = line;
    if (std::optional<std::string> expected = ParseLine(line, c)) {
      std::string_view got = line;
      // A stray "|" line is described rather than quoted.
      if (line.starts_with('|')) got = "a \"|\" line that follows no \"expect panel is\" or \"expect list NAME items\"";
      problems += file + ":" + std::to_string(number) + ": expected " + *expected + ", got " +
                  (line.starts_with('|') ? std::string(got) : "\"" + line + "\"") + "\n";
      continue;
    }
    script.commands.push_back(std::move(c));
    if (script.commands.back().expect && script.commands.back().expect->TakesBlock()) block = &script.commands.back();
  }
  // Drops the last newline, so what() ends with the last problem, e.g. s.vscript:4: expected a
  // button name after "click", got "click".
  if (!problems.empty()) {
    problems.pop_back();
    throw ScriptSyntaxError(problems);
  }
  return script;
}

}  // namespace console
