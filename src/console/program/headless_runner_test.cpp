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

  int Run(const std::string& script) {
    std::istringstream in(script);
    return RunHeadlessScript(in, h.Form(), h.App(), out, err);
  }

  std::ostringstream out;
  std::ostringstream err;
  FormHarness h;
};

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
  EXPECT_EQ(h.Local().Last("SetLunaLucru").ins, (std::vector<std::string>{"2011", "2"}));
  EXPECT_EQ(err.str(), "");
}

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
  h.Local().On("SetDataReferinta", Reply::Failure(E_FAIL, "first\r\nsecond"));
  EXPECT_EQ(Run("click Button44\n"), 0);
  EXPECT_EQ(out.str(), "error: first\\r\\nsecond\n");
}

TEST_F(HeadlessRun, UnselectLeavesNoItemSelected) {
  h.Local().On("GetFirme", Reply().List("Firme", {"Alfa SA"}));
  EXPECT_EQ(Run("click GetFirme\nselect LFirme Alfa SA\nunselect LFirme\nlist LFirme\n"), 0);
  EXPECT_EQ(out.str(), "list LFirme 1 selected -1\nAlfa SA\n");
}

TEST_F(HeadlessRun, ScriptErrorsStopWithStatusTwo) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"jump GetFirme\n", "vostelcl: line 1: unknown command: jump GetFirme\n"},
      {"click NoSuchButton\n", "vostelcl: line 1: unknown control: NoSuchButton\n"},
      {"click LFirme\n", "vostelcl: line 1: LFirme is not a button\n"},
      {"\n# x\nselect LFirme Nobody\n", "vostelcl: line 3: no item \"Nobody\" in LFirme\n"},
      {"select LLuni #0\n", "vostelcl: line 1: no item #0 in LLuni\n"},
      {"type GetFirme x\n", "vostelcl: line 1: GetFirme is not an edit box or memo\n"},
      {"dialog maybe\n", "vostelcl: line 1: dialog takes \"open PATH\" or \"cancel\"\n"},
      {"panel now\n", "vostelcl: line 1: unknown command: panel now\n"},
  };
  for (const Case& c : cases) {
    err.str("");
    EXPECT_EQ(Run(std::string(c.script) + "click Button42\n"), 2) << c.script;
    EXPECT_EQ(err.str(), c.error);
    EXPECT_TRUE(h.Form().Connected()) << "nothing after the bad line runs";
  }
}

TEST_F(HeadlessRun, DialogAnswersAreQueued) {
  EXPECT_EQ(Run("dialog open /tmp/a b.txt\ndialog cancel\n"), 0);
  EXPECT_EQ(h.App().TakeDialogAnswer(), ui::DialogAnswer("/tmp/a b.txt"));
  EXPECT_EQ(h.App().TakeDialogAnswer(), ui::DialogAnswer());
}

TEST(EscapeText, EscapesBackslashCrLfAndTabOnly) {
  EXPECT_EQ(EscapeText("a\\b\r\n\tc \"d\""), "a\\\\b\\r\\n\\tc \"d\"");
}

}  // namespace
}  // namespace console
