// Recording a session on the form: what each action writes, that it is in
// the file at once, that dialog answers go before their click, and that the
// record replays to the same form.
#include "console/program/session_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console/program/headless_runner.h"
#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FormHarness;
using testing::Reply;

// The record without its two comment lines at the top.
std::string Body(const std::string& path) {
  std::string text = FormHarness::ReadFile(path);
  for (int i = 0; i < 2; ++i) text.erase(0, text.find('\n') + 1);
  return text;
}

void Program(testing::FakeServer& server) {
  server.On("GetFirme", Reply().List("Firme", {"Beta SRL", "#3 Gamma", "Alfa SA"}));
  server.On("GetLuni", Reply().List("Luni", {"2011/01"}));
  server.On("SetNumeFirma", Reply().Long("Status", 0)).Messages({"Firma blocata"});
}

class Recording : public ::testing::Test {
 protected:
  Recording() : path(h.Folder() + "/session.vscript"), recorder(path, [this](const std::string& w) { warnings += w; }) {
    Program(h.Local());
    recorder.Attach(h.App(), h.Form().Window());
  }

  FormHarness h;
  std::string path;
  std::string warnings;
  SessionRecorder recorder;
};

TEST_F(Recording, EveryActionIsInTheFileAsSoonAsItIsDone) {
  h.Click("GetFirme");
  EXPECT_EQ(Body(path), "click GetFirme\n");
  h.Select("LFirme", "#3 Gamma");
  recorder.Sync();
  h.Form().Edit1->SetText("01.02.2011");
  h.Form().Erori->Append("typed by the user");
  h.Click("GetLuni");
  EXPECT_EQ(Body(path),
            "click GetFirme\n"
            "select LFirme #0\n"
            "type Erori typed by the user\n"
            "type Edit1 01.02.2011\n"
            "click GetLuni\n");
  h.Select("LFirme", "Beta SRL");
  recorder.Sync();
  h.SelectIndex("LLuni", 0);
  h.Form().Edit1->SetText("");
  h.Form().Erori->SetText("changed\r\n\r\n");  // not an addition: the panel is typed anew
  h.Click("SetNumeFirma");                     // its handler's panel lines are not recorded
  h.SelectIndex("LFirme", -1);
  recorder.Sync();
  EXPECT_EQ(Body(path),
            "click GetFirme\n"
            "select LFirme #0\n"
            "type Erori typed by the user\n"
            "type Edit1 01.02.2011\n"
            "click GetLuni\n"
            "select LFirme Beta SRL\n"
            "select LLuni 2011/01\n"
            "clear Erori\n"
            "type Erori changed\n"
            "type Erori\n"
            "type Edit1\n"
            "click SetNumeFirma\n"
            "unselect LFirme\n");
  EXPECT_EQ(warnings, "");
}

TEST_F(Recording, DialogAnswersGoBeforeTheClickThatOpenedThem) {
  std::string file = h.WriteFile("c/facturi.txt", "F1\r\n");
  h.QueueDialog(file);
  h.Click("SenDocFile");
  h.QueueDialogCancel();
  h.Click("SenDocFile");
  h.Click("Button42");
  EXPECT_EQ(Body(path),
            "dialog open " + file + "\n"
            "click SenDocFile\n"
            "dialog cancel\n"
            "click SenDocFile\n"
            "click Button42\n");
}

// A headless run with a recorder writes the commands that act on the form;
// the record replays to the same panel, lists and edit boxes.
TEST_F(Recording, ARecordedRunReplaysToTheSameForm) {
  std::string file = h.WriteFile("c/facturi.txt", "F1\r\n");
  std::ostringstream out, err;
  ScriptRun run;
  run.recorder = &recorder;
  std::istringstream script("click GetFirme\nlist LFirme\nselect LFirme Alfa SA\nclick GetLuni\nselect LLuni #0\n"
                            "type Edit1 31.12.2024\ndialog open " + file + "\nclick SenDocFile\nexpect panel lines 0\n"
                            "click SetNumeFirma\ntype Erori note\npanel\n");
  ASSERT_EQ(RunHeadlessScript(script, h.Form(), h.App(), out, err, run), 0) << err.str();
  recorder.Finish();

  FormHarness replay;
  Program(replay.Local());
  std::ifstream recorded(path);
  std::ostringstream out2, err2;
  ASSERT_EQ(RunHeadlessScript(recorded, replay.Form(), replay.App(), out2, err2, {}, path), 0) << err2.str();
  EXPECT_EQ(replay.Panel(), h.Panel());
  EXPECT_EQ(replay.Panel(), (std::vector<std::string>{"Firma blocata", "note"}));
  EXPECT_EQ(replay.List("LFirme").ItemIndex(), h.List("LFirme").ItemIndex());
  EXPECT_EQ(replay.List("LLuni").ItemIndex(), 0);
  EXPECT_EQ(replay.Form().Edit1->Text(), "31.12.2024");
  EXPECT_EQ(replay.Local().CallNames(), h.Local().CallNames());
}

TEST(RecordFile, ThatCannotBeWrittenIsAnErrorAtOnce) {
  try {
    SessionRecorder recorder("/nonexistent/folder/session.vscript", {});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write the record file /nonexistent/folder/session.vscript: No such file or directory");
  }
}

}  // namespace
}  // namespace console
