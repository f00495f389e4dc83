#include "console/program/headless_runner.h"

#include <stdexcept>

#include "console/files/str_to_int.h"
#include "ui/cursor.h"

namespace console {

namespace {

// A script line that cannot be run; ends the script with status 2.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits "WORD REST" at the first blank: REST is everything after that one
// blank (empty when there is none).
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

class Runner {
 public:
  Runner(TForm1& form, ui::HeadlessBackend& app, std::ostream& out) : form_(form), app_(app), out_(out) {}

  void Run(std::string_view line) {
    auto [command, rest] = SplitWord(line);
    if (command == "click") {
      Typed<ui::Button>(rest, "button").Click();
    } else if (command == "select") {
      auto [name, text] = SplitWord(rest);
      Select(Typed<ui::ListBox>(name, "list box"), text);
    } else if (command == "unselect") {
      Typed<ui::ListBox>(rest, "list box").SetItemIndex(-1);
    } else if (command == "type") {
      auto [name, text] = SplitWord(rest);
      Type(name, text);
    } else if (command == "dialog") {
      auto [answer, path] = SplitWord(rest);
      if (answer == "open" && !path.empty())
        app_.QueueDialogAnswer(std::string(path));
      else if (answer == "cancel" && path.empty())
        app_.QueueDialogAnswer(std::nullopt);
      else
        throw ScriptError("dialog takes \"open PATH\" or \"cancel\"");
    } else if (command == "panel" && rest.empty()) {
      std::vector<std::string> lines = form_.Erori->Lines();
      out_ << "panel " << lines.size() << '\n';
      for (const std::string& l : lines) out_ << EscapeText(l) << '\n';
    } else if (command == "list") {
      ui::ListBox& list = Typed<ui::ListBox>(rest, "list box");
      std::vector<std::string> items = list.Items();
      out_ << "list " << rest << ' ' << items.size() << " selected " << list.ItemIndex() << '\n';
      for (const std::string& item : items) out_ << EscapeText(item) << '\n';
    } else if (command == "cursor" && rest.empty()) {
      out_ << "cursor " << ui::CursorName(app_.GetCursor()) << '\n';
    } else {
      throw ScriptError("unknown command: " + std::string(line));
    }
    out_.flush();
  }

 private:
  template <class T>
  T& Typed(std::string_view name, std::string_view kind) {
    ui::Control* control = form_.Window().Find(name);
    if (!control) throw ScriptError("unknown control: " + std::string(name));
    T* typed = dynamic_cast<T*>(control);
    if (!typed) throw ScriptError(std::string(name) + " is not a " + std::string(kind));
    return *typed;
  }

  void Select(ui::ListBox& list, std::string_view text) {
    std::vector<std::string> items = list.Items();
    if (text.starts_with('#')) {
      std::optional<int> index = TryStrToInt(text.substr(1));
      if (!index || *index < 0 || *index >= static_cast<int>(items.size()))
        throw ScriptError("no item " + std::string(text) + " in " + list.Name());
      list.SetItemIndex(*index);
      return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == text) {
        list.SetItemIndex(static_cast<int>(i));
        return;
      }
    }
    throw ScriptError("no item \"" + std::string(text) + "\" in " + list.Name());
  }

  void Type(std::string_view name, std::string_view text) {
    ui::Control* control = form_.Window().Find(name);
    if (!control) throw ScriptError("unknown control: " + std::string(name));
    if (auto* edit = dynamic_cast<ui::Edit*>(control)) {
      edit->SetText(text);
    } else if (auto* memo = dynamic_cast<ui::Memo*>(control)) {
      memo->Append(text);
    } else {
      throw ScriptError(std::string(name) + " is not an edit box or memo");
    }
  }

  TForm1& form_;
  ui::HeadlessBackend& app_;
  std::ostream& out_;
};

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

ui::HeadlessHooks MessagePrinter(std::ostream& out) {
  ui::HeadlessHooks hooks;
  hooks.onMessage = [&out](std::string_view text) { out << "message: " << EscapeText(text) << '\n' << std::flush; };
  hooks.onException = [&out](std::string_view text) { out << "error: " << EscapeText(text) << '\n' << std::flush; };
  return hooks;
}

int RunHeadlessScript(std::istream& script, TForm1& form, ui::HeadlessBackend& app, std::ostream& out,
                      std::ostream& err) {
  Runner runner(form, app, out);
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#') continue;
    try {
      runner.Run(line);
    } catch (const ScriptError& e) {
      out.flush();
      err << "vostelcl: line " << number << ": " << e.what() << '\n';
      return 2;
    }
  }
  return 0;
}

}  // namespace console
