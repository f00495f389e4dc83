/*
 * Runs one script twice, once per server choice, each on its own headless app and form, and
 * records for every step the calls the connector reports, the printed output and the panel.
 * RunSide keeps a `current` step index shared by the call sink and `close`: step 0 collects what
 * happens during FormCreate, and before each command `close` moves the output and panel into the
 * finished step and advances. RunComparison then reports the error streams, compares the steps of
 * the two sides in pairs with CompareStep, and ends with call counts, total times and the number
 * of differences.
 */
#include "console/program/compare.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "console/form/ClVostel.h"
#include "console/program/headless_runner.h"
#include "ui/headless_backend.h"

namespace console {

namespace {

struct CallSeen {
  std::string name;
  std::string text;  // the whole call as the trace shows it, every element
  // The call's time in milliseconds, converted from nanoseconds.
  double ms = 0;
};

// What one script line (or the start, step 0) gave on one side.
struct Step {
  std::string output;  // printed lines and boxes
  std::vector<CallSeen> calls;
  std::vector<std::string> panel;
};

struct SideRun {
  std::string label;
  std::vector<Step> steps;  // 0: the start; i + 1: command i
  std::optional<std::string> startError;
  int status = 0;
  std::string errors;  // what the runner said on its error stream
};

SideRun RunSide(const Script& script, const Settings& settings, ServerChoice start,
                const ConnectorMaker& makeConnector) {
  SideRun side;
  side.label = std::string(ServerChoiceName(start));
  // One step per command plus step 0 for the start.
  side.steps.resize(script.commands.size() + 1);
  size_t current = 0;
  ServerChoice choice = start;
  std::ostringstream out;
  std::ostringstream err;
  auto app = ui::MakeHeadlessBackend(MessagePrinter(out));
  // Captures `current` by reference, so each call goes to the step that is running when it
  // happens.
  vostel::CallSink sink = [&](const vostel::CallFrame& frame, HRESULT hr, std::chrono::nanoseconds elapsed) {
    side.steps[current].calls.push_back({std::string(frame.op().name),
                                         vostel::FormatCall(frame, hr, vostel::ArrayDetail::Full()),
                                         static_cast<double>(elapsed.count()) / 1e6});
  };
  // The connector gets the address of `choice`, so a "server" line that changes it affects later
  // creations.
  TForm1 form(*app, settings, makeConnector(&choice, sink));
  try {
    form.FormCreate();
  } catch (...) {
    app->HandleException(std::current_exception());
  }
  if (!form.Connected()) {
    // Falls back to "no server" when no exception was recorded.
    side.startError = app->Exceptions().empty() ? std::string("no server") : app->Exceptions().back();
  }
  // Moves the buffered output into the step, snapshots the panel and advances; the clamp keeps
  // `current` inside `steps`.
  auto close = [&](size_t next) {
    side.steps[current].output += out.str();
    out.str("");
    side.steps[current].panel = form.Erori->Lines();
    current = std::min(next, script.commands.size());
  };
  ScriptRun run;
  run.selectServer = [&](std::string_view kind) { choice = ParseServerChoice(kind).value_or(ServerChoice::Default); };
  // Before command i this closes the previous step and moves to step i + 1, the step of command i.
  run.beforeCommand = [&](size_t index) { close(index + 1); };
  side.status = RunScript(script, form, *app, out, err, run);
  // Keeps what the last command left in `out` in its own step.
  close(current);
  side.errors = err.str();
  return side;
}

// Width of the left column in the side-by-side view.
constexpr size_t kColumn = 58;

// An empty line becomes one empty row; a 130-character line gives rows of 58, 58 and 14
// characters.
std::vector<std::string> Wrap(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    if (line.empty()) rows.emplace_back();
    for (size_t at = 0; at < line.size(); at += kColumn) rows.push_back(line.substr(at, kColumn));
  }
  return rows;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two texts side by side under `title`, A on the left.
void SideBySide(std::ostream& out, std::string_view title, const std::vector<std::string>& a,
                const std::vector<std::string>& b) {
  out << "  ! " << title << " differs\n";
  std::vector<std::string> left = Wrap(a), right = Wrap(b);
  // "(none)" marks a side with nothing to show.
  if (left.empty()) left.push_back("(none)");
  if (right.empty()) right.push_back("(none)");
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    std::string l = i < left.size() ? left[i] : "";
    l.resize(kColumn, ' ');
    out << "    " << l << " | " << (i < right.size() ? right[i] : "") << '\n';
  }
}

std::string Ms(double ms) {
  char text[32];
  // Right-aligned in 10 columns with three decimals: 1.5 gives "     1.500 ms".
  std::snprintf(text, sizeof text, "%10.3f ms", ms);
  return text;
}

std::vector<std::string> Escaped(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) out.push_back(EscapeText(l));
  return out;
}

// Prints one step; returns the number of differences in it.
int CompareStep(std::ostream& out, const std::string& title, const Step& a, const Step& b) {
  int differences = 0;
  std::ostringstream body;
  // Calls are paired by position, so an extra call on one side shows as "no call" on the other and
  // counts as a difference.
  for (size_t i = 0; i < std::max(a.calls.size(), b.calls.size()); ++i) {
    const CallSeen* ca = i < a.calls.size() ? &a.calls[i] : nullptr;
    const CallSeen* cb = i < b.calls.size() ? &b.calls[i] : nullptr;
    // Only the call texts are compared; the times never count as a difference.
    bool same = ca && cb && ca->text == cb->text;
    std::string name = (same ? "    " : "  ! ") + (ca ? ca->name : cb->name);
    // Pads or cuts the name to 48 columns (4 + 58 − 14) so the timing columns line up.
    name.resize(4 + kColumn - 14, ' ');
    body << name << " A " << (ca ? Ms(ca->ms) : std::string("   no call   ")) << " | B "
         << (cb ? Ms(cb->ms) : std::string("   no call")) << '\n';
    if (!same) {
      ++differences;
      SideBySide(body, "call", ca ? std::vector<std::string>{ca->text} : std::vector<std::string>{},
                 cb ? std::vector<std::string>{cb->text} : std::vector<std::string>{});
    }
  }
  if (a.output != b.output) {
    ++differences;
    SideBySide(body, "output (boxes and printed lines)", Lines(a.output), Lines(b.output));
  }
  if (a.panel != b.panel) {
    ++differences;
    SideBySide(body, "panel", Escaped(a.panel), Escaped(b.panel));
  }
  // A step is printed when it had any call or a difference; a step with neither prints nothing.
  if (!body.str().empty()) out << title << '\n' << body.str();
  return differences;
}

}  // namespace

int RunComparison(const Script& script, const Settings& settings, std::array<ServerChoice, 2> sides,
                  const ConnectorMaker& makeConnector, std::ostream& out, std::ostream& err) {
  std::array<SideRun, 2> runs;
  for (int s = 0; s < 2; ++s) {
    runs[s] = RunSide(script, settings, sides[s], makeConnector);
    // A failed start is only reported: both sides are still compared.
    if (runs[s].startError) {
      // "AB"[s] gives the side's letter.
      err << "vostelcl: compare: side " << "AB"[s] << " (" << runs[s].label
          << ") failed: the server cannot be created: " << EscapeText(*runs[s].startError) << '\n';
    }
  }
  // What the runs said on their error streams (failed assertions, a line
  // that could not run): once when both said the same, else per side.
  if (runs[0].errors == runs[1].errors) {
    err << runs[0].errors;
  } else {
    for (int s = 0; s < 2; ++s) {
      for (const std::string& line : Lines(runs[s].errors))
        err << "side " << "AB"[s] << " (" << runs[s].label << "): " << line << '\n';
    }
  }
  // Only when both sides could not run is the comparison skipped; with one side at 2 it is printed
  // and the result is 1.
  if (runs[0].status == 2 && runs[1].status == 2) return 2;
  out << "compare " << script.file << ": A = " << runs[0].label << ", B = " << runs[1].label << '\n';
  int differences = CompareStep(out, "start", runs[0].steps[0], runs[1].steps[0]);
  double total[2] = {0, 0};
  size_t calls[2] = {0, 0};
  for (size_t i = 0; i < script.commands.size(); ++i) {
    const Command& c = script.commands[i];
    differences += CompareStep(out, "line " + std::to_string(c.line) + ": " + c.source, runs[0].steps[i + 1],
                               runs[1].steps[i + 1]);
  }
  for (int s = 0; s < 2; ++s) {
    for (const Step& step : runs[s].steps) {
      // Totals cover every step, the start included.
      for (const CallSeen& call : step.calls) total[s] += call.ms, ++calls[s];
    }
  }
  char summary[160];
  std::snprintf(summary, sizeof summary, "A: %zu calls in %.3f ms, B: %zu calls in %.3f ms; ", calls[0], total[0],
                calls[1], total[1]);
  out << summary;
  if (differences == 0) {
    out << "no differences but the times\n";
  } else {
    out << differences << (differences == 1 ? " difference\n" : " differences\n");
  }
  const bool failed = runs[0].startError || runs[1].startError || runs[0].status == 2 || runs[1].status == 2;
  // 1 when any difference or failure was seen, else 0.
  return differences || failed ? 1 : 0;
}

}  // namespace console
