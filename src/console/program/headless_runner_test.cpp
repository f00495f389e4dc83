// The scripted run: commands, printed answers, escaping and exit codes.
#include "console/program/headless_runner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FormHarness;
using testing::HarnessOptions;
using testing::Reply;

// The box hooks print into `out`, so box texts land in the same stream as the runner's answers.
// `out` is declared before `h`, so it is already built when `h` is given it.
class HeadlessRun : public ::testing::Test {
 protected:
  HeadlessRun() : h(Options(out)) {}

  static HarnessOptions Options(std::ostringstream& out) {
    HarnessOptions options;
    ui::HeadlessHooks printer = MessagePrinter(out);
    options.onMessage = printer.onMessage;
    options.onException = printer.onException;
    return options;
  }

  // Runs with a default ScriptRun, so messages name the file "<stdin>".
  int Run(const std::string& script) {
    std::istringstream in(script);
    return RunHeadlessScript(in, h.Form(), h.App(), out, err);
  }

  std::ostringstream out;
  std::ostringstream err;
  FormHarness h;
};

// The fake server returns unsorted lists, and the printed lists come out sorted. The comment line,
// the blank line and the CR of "click GetFirme\r\n" are all skipped.
TEST_F(HeadlessRun, CompaniesAndMonthsRoad) {
  h.Local().On("GetFirme", Reply().List("Firme", {"Beta SRL", "Alfa SA"}));
  h.Local().On("GetLuni", Reply().List("Luni", {"2011/02", "2011/01"}));
  h.Local().On("SetNumeFirma", Reply().Long("Status", 1));
  h.Local().On("SetLunaLucru", Reply().Long("Status", 0)).Messages({"Luna\tinchisa\\blocata"});
  EXPECT_EQ(Run("# companies\n"
                "\n"
                "click GetFirme\r\n"
                "list LFirme\n"
                "select LFirme Beta SRL\n"
                "click GetLuni\n"
                "select LLuni #1\n"
                "list LLuni\n"
                "click SetNumeFirma\n"
                "click SetLunaLucru\n"
                "panel\n"
                "cursor\n"),
            0);
  // LFirme is listed before the select, hence "selected -1"; "#1" picks 2011/02, the second item
  // once sorted. The panel line shows tab and backslash escaped.
  EXPECT_EQ(out.str(),
            "list LFirme 2 selected -1\n"
            "Alfa SA\n"
            "Beta SRL\n"
            "list LLuni 2 selected 1\n"
            "2011/01\n"
            "2011/02\n"
            "panel 1\n"
            "Luna\\tinchisa\\\\blocata\n"
            "cursor crDefault\n");
  EXPECT_EQ(h.Local().Last("GetLuni").ins[0], "\"Beta SRL\"");
  // The selected month "2011/02" reaches SetLunaLucru as year "2011" and month "2".
  EXPECT_EQ(h.Local().Last("SetLunaLucru").ins, (std::vector<std::string>{"2011", "2"}));
  EXPECT_EQ(err.str(), "");
}

// With no company selected, SetNumeFirma raises a list-index error box; after Button42 drops the
// reference, Button44 raises the not-connected box. The boxes appear before "panel 1" because the
// hooks flush at once, and the status stays 0 because only assertions fail a run.
TEST_F(HeadlessRun, BoxesArePrintedInLineWithTheOutput) {
  EXPECT_EQ(Run("click SetNumeFirma\n"
                "type Erori typed  line \n"
                "type Edit1 01.02.2011\n"
                "click Button44\n"
                "click Button42\n"
                "click Button44\n"
                "panel\n"),
            0);
  EXPECT_EQ(out.str(),
            "error: List index out of bounds (-1)\n"
            "error: " + std::string(kNotConnectedMessage) + "\n"
            "panel 1\n"
            "typed  line \n");
  EXPECT_EQ(h.Local().Last("SetDataReferinta").ins[0], "\"01.02.2011\"");
}

TEST_F(HeadlessRun, EscapesLineBreaksInErrorTexts) {
  // The CR LF inside the error text is escaped, so the box still prints as one line.
  h.Local().On("SetDataReferinta", Reply::Failure(E_FAIL, "first\r\nsecond"));
  EXPECT_EQ(Run("click Button44\n"), 0);
  EXPECT_EQ(out.str(), "error: first\\r\\nsecond\n");
}

TEST_F(HeadlessRun, UnselectLeavesNoItemSelected) {
  h.Local().On("GetFirme", Reply().List("Firme", {"Alfa SA"}));
  EXPECT_EQ(Run("click GetFirme\nselect LFirme Alfa SA\nunselect LFirme\nlist LFirme\n"), 0);
  EXPECT_EQ(out.str(), "list LFirme 1 selected -1\nAlfa SA\n");
}

// Each bad script gets "click Button42" appended; it would drop the connection, so Connected()
// staying true shows nothing after the bad line ran. The cases cover parse errors, control-kind
// errors found before the run, and missing items found during it, such as "#0" in the empty LLuni.
TEST_F(HeadlessRun, ScriptErrorsStopWithStatusTwo) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"jump GetFirme\n",
       "vostelcl: <stdin>:1: expected a command (click, select, unselect, type, clear, dialog, panel, list, cursor, "
       "expect, server), got \"jump GetFirme\"\n"},
      {"click NoSuchButton\n", "vostelcl: <stdin>:1: expected a button name, got \"NoSuchButton\" (no such control)\n"},
      {"click LFirme\n", "vostelcl: <stdin>:1: expected a button name, got \"LFirme\" (a list box)\n"},
      {"\n# x\nselect LFirme Nobody\n", "vostelcl: <stdin>:3: no item \"Nobody\" in LFirme\n"},
      {"select LLuni #0\n", "vostelcl: <stdin>:1: no item #0 in LLuni\n"},
      {"type GetFirme x\n", "vostelcl: <stdin>:1: expected an edit box or memo name, got \"GetFirme\" (a button)\n"},
      {"dialog maybe\n", "vostelcl: <stdin>:1: expected \"open PATH\" or \"cancel\" after \"dialog\", got \"dialog maybe\"\n"},
      {"panel now\n", "vostelcl: <stdin>:1: expected nothing after \"panel\", got \"panel now\"\n"},
      {"expect panel holds x\n",
       "vostelcl: <stdin>:1: expected \"is\" (followed by \"| LINE\" lines), \"contains TEXT\", \"matches RE\" or "
       "\"lines N\", got \"expect panel holds x\"\n"},
      {"expect error matches (\n",
       "vostelcl: <stdin>:1: expected a valid regular expression (", },
      {"| stray\n",
       "vostelcl: <stdin>:1: expected a command (click, select, unselect, type, clear, dialog, panel, list, cursor, "
       "expect, server), got a \"|\" line that follows no \"expect panel is\" or \"expect list NAME items\"\n"},
      {"server mars\n",
       "vostelcl: <stdin>:1: expected \"inprocess\", \"local\", \"remote\" or \"default\" after \"server\", got "
       "\"server mars\"\n"},
      {"expect list Edit1 count 0\n", "vostelcl: <stdin>:1: expected a list box name, got \"Edit1\" (an edit box)\n"},
  };
  for (const Case& c : cases) {
    err.str("");
    EXPECT_EQ(Run(std::string(c.script) + "click Button42\n"), 2) << c.script;
    EXPECT_TRUE(err.str().starts_with(c.error)) << err.str();
    EXPECT_TRUE(h.Form().Connected()) << "nothing after the bad line runs";
  }
}

// Answers come back in the order they were queued: the path with its blank, then the empty answer
// of "cancel".
TEST_F(HeadlessRun, DialogAnswersAreQueued) {
  EXPECT_EQ(Run("dialog open /tmp/a b.txt\ndialog cancel\n"), 0);
  EXPECT_EQ(h.App().TakeDialogAnswer(), ui::DialogAnswer("/tmp/a b.txt"));
  EXPECT_EQ(h.App().TakeDialogAnswer(), ui::DialogAnswer());
}

TEST_F(HeadlessRun, EveryLineThatDoesNotParseIsNamedAndNothingRuns) {
  std::istringstream in("click Button42\nfly away\n\nselect LFirme\n");
  EXPECT_EQ(RunHeadlessScript(in, h.Form(), h.App(), out, err, {}, "road.vscript"), 2);
  EXPECT_EQ(err.str(),
            "vostelcl: road.vscript:2: expected a command (click, select, unselect, type, clear, dialog, panel, list, "
            "cursor, expect, server), got \"fly away\"\n"
            "vostelcl: road.vscript:4: expected a list box name and an item text or #INDEX after \"select\", got "
            "\"select LFirme\"\n");
  EXPECT_TRUE(h.Form().Connected());
}

// The assertions of every kind against one state of the form; the failing
// ones are reported with line, expected and got, and the run goes on.
TEST_F(HeadlessRun, AssertionsReportEveryFailureAndTheRunGoesOn) {
  h.Local().On("GetFirme", Reply().List("Firme", {"Beta SRL", "Alfa SA"}));
  h.Local().On("SetDataReferinta", Reply::Failure(E_FAIL, "Data\r\ninvalida"));
  RunReport report;
  ScriptRun run;
  run.report = &report;
  std::istringstream in(
      "click GetFirme\n"
      "select LFirme Beta SRL\n"
      "type Erori first line\n"
      "type Erori Date valide 12\n"
      "expect panel is\n"
      "| first line\n"
      "| Date valide 12\n"
      "expect panel contains first line\n"
      "expect panel matches ^Date valide [0-9]+$\n"
      "expect panel lines 2\n"
      "expect list LFirme items\n"
      "| Alfa SA\n"
      "| Beta SRL\n"
      "expect list LFirme selected Beta SRL\n"
      "expect list LFirme selected #1\n"
      "expect list LFirme count 2\n"
      "expect list LFirme contains Alfa SA\n"
      "expect list LLuni selected none\n"
      "expect error none\n"
      "expect message none\n"
      "expect cursor crDefault\n"
      "click Button44\n"
      "expect error is Data\\r\\ninvalida\n"
      "expect error contains invalida\n"
      "expect error matches ^Data\n"
      "# the failing ones\n"
      "expect panel contains Date valide\n"
      "expect list LFirme selected Alfa SA\n"
      "expect error none\n"
      "click Button42\n"
      "expect error none\n"
      "expect panel lines 3\n");
  EXPECT_EQ(RunHeadlessScript(in, h.Form(), h.App(), out, err, run, "t.vscript"), 1);
  EXPECT_EQ(err.str(),
            "vostelcl: t.vscript:27: assertion failed: expect panel contains Date valide\n"
            "  expected: a line \"Date valide\"\n"
            "  got: 2 lines: \"first line\", \"Date valide 12\"\n"
            "vostelcl: t.vscript:28: assertion failed: expect list LFirme selected Alfa SA\n"
            "  expected: item \"Alfa SA\" selected\n"
            "  got: item #1 \"Beta SRL\" selected\n"
            "vostelcl: t.vscript:29: assertion failed: expect error none\n"
            "  expected: no error box\n"
            "  got: \"Data\\r\\ninvalida\"\n"
            "vostelcl: t.vscript:32: assertion failed: expect panel lines 3\n"
            "  expected: 3 lines\n"
            "  got: 2 lines\n"
            "vostelcl: 4 of 21 assertions failed\n");
  ASSERT_EQ(report.results.size(), 21u);
  EXPECT_EQ(report.results[0].line, 5);
  EXPECT_TRUE(report.results[0].held);
  EXPECT_EQ(report.results[16].line, 27);
  EXPECT_FALSE(report.results[16].held);
  EXPECT_EQ(report.results[16].got, "2 lines: \"first line\", \"Date valide 12\"");
  EXPECT_FALSE(h.Form().Connected()) << "the run went on after the failures";
}

// The callback only records the kind, so each creation still goes to the harness's local server:
// one at FormCreate and one per server line makes 3.
TEST_F(HeadlessRun, ServerLinesChooseTheServerAndCreateItAnew) {
  std::vector<std::string> chosen;
  ScriptRun run;
  run.selectServer = [&](std::string_view kind) { chosen.emplace_back(kind); };
  std::istringstream in("server local\nserver inprocess\n");
  EXPECT_EQ(RunHeadlessScript(in, h.Form(), h.App(), out, err, run), 0) << err.str();
  EXPECT_EQ(chosen, (std::vector<std::string>{"local", "inprocess"}));
  EXPECT_EQ(h.LocalCreations(), 3) << "FormCreate, then one creation per server line";
  EXPECT_TRUE(h.Form().Connected());
  // Without a way to choose, the line stops the run.
  EXPECT_EQ(Run("server remote\n"), 2);
  EXPECT_EQ(err.str(), "vostelcl: <stdin>:1: this run cannot choose the server\n");
}

// "type Erori" with no text appends an empty line, so after the clear the panel holds one empty
// line.
TEST_F(HeadlessRun, ClearEmptiesThePanelAndEditBoxes) {
  EXPECT_EQ(Run("type Erori a\ntype Edit1 x\nclear Erori\nclear Edit1\ntype Erori\npanel\n"), 0);
  EXPECT_EQ(out.str(), "panel 1\n\n");
  EXPECT_EQ(h.Form().Edit1->Text(), "");
}

// Quotes and every other character pass through unchanged.
TEST(EscapeText, EscapesBackslashCrLfAndTabOnly) {
  EXPECT_EQ(EscapeText("a\\b\r\n\tc \"d\""), "a\\\\b\\r\\n\\tc \"d\"");
}

}  // namespace
}  // namespace console
