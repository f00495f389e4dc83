/*
 * Runs a parsed script of form commands against a TForm1 on a headless backend, printing answers
 * to `out` and problems to `err`. RunHeadlessScript parses the text; RunScript first has
 * Runner::CheckControls confirm that every named control exists and is of the right kind, and only
 * then does Runner::Run execute the commands in order. Execute dispatches on the verb. Check
 * builds a snapshot of the form and backend and evaluates an assertion against it, counting only
 * boxes raised since the box counts MarkBoxes last saved. A ScriptError stops the run with status
 * 2, a failed assertion gives 1 and the run goes on; the optional recorder, report and
 * beforeCommand hook in ScriptRun follow along.
 */
#include "console/program/headless_runner.h"

#include <chrono>
#include <sstream>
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

// The kind a command needs its control to be, or nothing for commands that
// name no control.
std::optional<std::string_view> NeededKind(const Command& c) {
  switch (c.verb) {
    case Verb::Click: return "a button";
    case Verb::Select:
    case Verb::Unselect:
    case Verb::List: return "a list box";
    case Verb::Type:
    case Verb::Clear: return "an edit box or memo";
    // An expect names a control only when it asserts on a list; that name is in `expect->list`,
    // which CheckControls reads instead of `c.name`.
    case Verb::Expect:
      if (c.expect->subject == Subject::List) return "a list box";
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The strings match those of NeededKind, so CheckControls can compare the two directly; "a
// control" covers a kind outside the four.
std::string_view KindName(const ui::Control& control) {
  switch (control.Kind()) {
    case ui::ControlKind::Button: return "a button";
    case ui::ControlKind::ListBox: return "a list box";
    case ui::ControlKind::Memo: return "a memo";
    case ui::ControlKind::Edit: return "an edit box";
  }
  return "a control";
}

// Holds references to the script, form, backend, streams and run options, so each must outlive the
// Runner.
class Runner {
 public:
  Runner(const Script& script, TForm1& form, ui::HeadlessBackend& app, std::ostream& out, std::ostream& err,
         const ScriptRun& run)
      : script_(script), form_(form), app_(app), out_(out), err_(err), run_(run) {}

  // Every control a command names exists and is of the command's kind.
  std::string CheckControls() const {
    std::string problems;
    // Collects one line per bad command instead of stopping at the first, so a script with several
    // wrong names reports them all.
    for (const Command& c : script_.commands) {
      std::optional<std::string_view> kind = NeededKind(c);
      if (!kind) continue;
      const std::string& name = c.verb == Verb::Expect ? c.expect->list : c.name;
      const ui::Control* control = form_.Window().Find(name);
      // NeededKind's "an edit box or memo" never equals a KindName result, so that case is matched
      // on the control's kind: "type Erori x" on the memo Erori fits through the second branch.
      bool fits = control && (*kind == KindName(*control) ||
                              (*kind == "an edit box or memo" && (control->Kind() == ui::ControlKind::Edit ||
                                                                  control->Kind() == ui::ControlKind::Memo)));
      if (fits) continue;
      // E.g. "vostelcl: <stdin>:1: expected a button name, got \"LFirme\" (a list box)".
      problems += "vostelcl: " + Where(c) + ": expected " + std::string(*kind) + " name, got \"" + name + "\" (" +
                  (control ? std::string(KindName(*control)) : std::string("no such control")) + ")\n";
    }
    return problems;
  }

  int Run() {
    auto start = std::chrono::steady_clock::now();
    // The first assertion's time therefore covers every command since the run began.
    lastAssertion_ = start;
    int status = 0;
    for (size_t i = 0; i < script_.commands.size(); ++i) {
      const Command& c = script_.commands[i];
      if (run_.beforeCommand) run_.beforeCommand(i);
      try {
        if (!Execute(c)) status = 1;
      } catch (const ScriptError& e) {
        // Flushing `out` first puts the output printed so far ahead of the error when both streams
        // go to the same place.
        out_.flush();
        err_ << "vostelcl: " << Where(c) << ": " << e.what() << '\n';
        if (run_.report) {
          run_.report->errorLine = c.line;
          run_.report->error = Where(c) + ": " + e.what();
        }
        status = 2;
        // Commands after the bad one never run.
        break;
      }
      // Each command's output is flushed before the next starts; the recorder is synced at the
      // same point.
      out_.flush();
      if (run_.recorder) run_.recorder->Sync();
    }
    // The final call, with the command count, is made only when the script ran to its end, not
    // after a status 2 stop.
    if (status != 2 && run_.beforeCommand) run_.beforeCommand(script_.commands.size());
    if (failures_) err_ << "vostelcl: " << failures_ << " of " << assertions_ << " assertions failed\n";
    if (run_.report) {
      run_.report->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Status 2 wins over failed assertions; otherwise any failed assertion gives 1.
    return status == 2 ? 2 : failures_ ? 1 : 0;
  }

 private:
  std::string Where(const Command& c) const { return script_.file + ":" + std::to_string(c.line); }

  // Runs one command; false when it was an assertion that did not hold.
  bool Execute(const Command& c) {
    switch (c.verb) {
      case Verb::Click:
        // Marking before the click lets a following expect see only the boxes this click raised.
        MarkBoxes();
        Typed<ui::Button>(c.name).Click();
        break;
      case Verb::Select: Select(Typed<ui::ListBox>(c.name), c.text); break;
      // -1 leaves nothing selected; "list" then prints "selected -1".
      case Verb::Unselect: Typed<ui::ListBox>(c.name).SetItemIndex(-1); break;
      case Verb::Type:
      case Verb::Clear: Type(c); break;
      case Verb::Dialog:
        // Recorded when a dialog takes it, before the click that opened it.
        app_.QueueDialogAnswer(c.name == "open" ? ui::DialogAnswer(c.text) : std::nullopt);
        break;
      case Verb::Panel: {
        // Each line is escaped, so an entry holding a line break still takes one output line.
        std::vector<std::string> lines = form_.Erori->Lines();
        out_ << "panel " << lines.size() << '\n';
        for (const std::string& l : lines) out_ << EscapeText(l) << '\n';
        break;
      }
      case Verb::List: {
        ui::ListBox& list = Typed<ui::ListBox>(c.name);
        std::vector<std::string> items = list.Items();
        out_ << "list " << c.name << ' ' << items.size() << " selected " << list.ItemIndex() << '\n';
        for (const std::string& item : items) out_ << EscapeText(item) << '\n';
        break;
      }
      case Verb::Cursor: out_ << "cursor " << ui::CursorName(app_.GetCursor()) << '\n'; break;
      case Verb::Server: SwitchServer(c); break;
      // This is the only case that can return false.
      case Verb::Expect: return Check(c);
    }
    return true;
  }

  // The boxes an assertion looks at are those shown since this point.
  void MarkBoxes() {
    messagesSeen_ = app_.Messages().size();
    errorsSeen_ = app_.Exceptions().size();
  }

  // The command is written to the recorder before the pause begins; `pause` lives to the end of
  // the method, covering the switch and both clicks.
  void SwitchServer(const Command& c) {
    if (!run_.selectServer) throw ScriptError("this run cannot choose the server");
    if (run_.recorder) run_.recorder->WriteCommand(c.source);
    SessionRecorder::Pause pause(run_.recorder);
    MarkBoxes();
    // This only chooses the kind; the two clicks below drop the old reference and make the new
    // one.
    run_.selectServer(c.name);
    form_.Button42->Click();  // drops the reference
    form_.Button43->Click();  // creates the server anew
  }

  // The snapshot holds panel lines only for panel assertions, list items and selection only for
  // list assertions, the newest message or error box only if one appeared since MarkBoxes, and the
  // cursor always.
  bool Check(const Command& c) {
    const Assertion& a = *c.expect;
    Observed seen;
    if (a.subject == Subject::Panel) seen.panel = form_.Erori->Lines();
    if (app_.Messages().size() > messagesSeen_) seen.message = app_.Messages().back();
    if (app_.Exceptions().size() > errorsSeen_) seen.error = app_.Exceptions().back();
    if (a.subject == Subject::List) {
      ui::ListBox& list = Typed<ui::ListBox>(a.list);
      seen.items = list.Items();
      seen.selected = list.ItemIndex();
    }
    seen.cursor = ui::CursorName(app_.GetCursor());
    Verdict verdict = Evaluate(a, seen);
    ++assertions_;
    auto now = std::chrono::steady_clock::now();
    if (run_.report) {
      // The time stored is the time since the previous assertion, or since the run began for the
      // first one.
      run_.report->results.push_back({c.line, c.source, verdict.held, verdict.expected, verdict.got,
                                      std::chrono::duration<double>(now - lastAssertion_).count()});
    }
    lastAssertion_ = now;
    if (verdict.held) return true;
    ++failures_;
    out_.flush();
    err_ << "vostelcl: " << Where(c) << ": assertion failed: " << c.source << "\n  expected: " << verdict.expected
         << "\n  got: " << verdict.got << '\n';
    return false;
  }

  template <class T>
  T& Typed(std::string_view name) {
    T* typed = dynamic_cast<T*>(form_.Window().Find(name));
    if (!typed) throw ScriptError("no control " + std::string(name) + " of that kind");  // checked before the run
    return *typed;
  }

  // "#I" picks by index: with two items "#1" selects the second, while "#2", "#-1" or "#x" throw.
  // Any other text selects the first item equal to it exactly.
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

  // An edit box gets its whole text replaced; on a memo, clear empties it and type appends one
  // line. CheckControls has already required one of these two kinds.
  void Type(const Command& c) {
    ui::Control* control = form_.Window().Find(c.name);
    if (auto* edit = dynamic_cast<ui::Edit*>(control)) {
      edit->SetText(c.verb == Verb::Clear ? std::string() : c.text);
    } else if (auto* memo = dynamic_cast<ui::Memo*>(control)) {
      if (c.verb == Verb::Clear) {
        memo->Clear();
      } else {
        memo->Append(c.text);
      }
    }
  }

  const Script& script_;
  TForm1& form_;
  ui::HeadlessBackend& app_;
  std::ostream& out_;
  std::ostream& err_;
  const ScriptRun& run_;
  size_t messagesSeen_ = 0;
  size_t errorsSeen_ = 0;
  int assertions_ = 0;
  int failures_ = 0;
  std::chrono::steady_clock::time_point lastAssertion_;
};

}  // namespace

// Escaping the backslash itself keeps the result unambiguous: a real line break becomes "\n",
// while a backslash followed by n becomes "\\n".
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

// Each hook flushes, so a box shows up in `out` at the point it was raised, between the runner's
// own lines. The lambdas capture `out` by reference, so it must outlive the hooks.
ui::HeadlessHooks MessagePrinter(std::ostream& out) {
  ui::HeadlessHooks hooks;
  hooks.onMessage = [&out](std::string_view text) { out << "message: " << EscapeText(text) << '\n' << std::flush; };
  hooks.onException = [&out](std::string_view text) { out << "error: " << EscapeText(text) << '\n' << std::flush; };
  return hooks;
}

int RunScript(const Script& script, TForm1& form, ui::HeadlessBackend& app, std::ostream& out, std::ostream& err,
              const ScriptRun& run) {
  Runner runner(script, form, app, out, err, run);
  if (std::string problems = runner.CheckControls(); !problems.empty()) {
    err << problems;
    if (run.report) {
      // The report keeps only the first problem line, with errorLine 0; `err` gets them all.
      run.report->error = problems.substr(0, problems.find('\n'));
      run.report->errorLine = 0;
    }
    return 2;
  }
  return runner.Run();
}

int RunHeadlessScript(std::istream& in, TForm1& form, ui::HeadlessBackend& app, std::ostream& out,
                      std::ostream& err, const ScriptRun& run, const std::string& file) {
  Script script;
  try {
    script = ParseScript(in, file);
  } catch (const ScriptSyntaxError& e) {
    // The syntax error may hold several lines, one per line that failed to parse; each gets its
    // own "vostelcl: " prefix, while the report keeps the whole text.
    std::istringstream lines(e.what());
    for (std::string line; std::getline(lines, line);) err << "vostelcl: " << line << '\n';
    if (run.report) run.report->error = e.what();
    return 2;
  }
  return RunScript(script, form, app, out, err, run);
}

}  // namespace console
