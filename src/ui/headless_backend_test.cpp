/*
 * Tests the headless backend. Dialog answers are used in order, those from the hooks ahead of
 * those queued later, and a cancel keeps the last file name. Message and error boxes reach their
 * callbacks in order and are recorded. The cursor and title are stored, Run returns 0, and an
 * empty title falls back to the executable name.
 */
#include "ui/headless_backend.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(HeadlessBackend, OpenDialogsTakeTheQueuedAnswersInOrderAndCancelWithoutOne) {
  auto app = MakeHeadlessBackend({.dialogAnswers = {"/data/FACTURI.txt"}, .title = "vostelcl"});
  auto form = app->CreateForm(FormSpec{"Form1", 1419, 958, {}});
  OpenDialog& dialog = form->AddOpenDialog("OpenDialog1");
  app->QueueDialogAnswer(std::nullopt);
  app->QueueDialogAnswer("/data/COMENZI.txt");
  // One answer from the hooks plus two queued afterwards gives 3.
  EXPECT_EQ(app->PendingDialogAnswers(), 3u);

  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/data/FACTURI.txt");
  EXPECT_FALSE(dialog.Execute());  // cancelled: the previous choice stays
  EXPECT_EQ(dialog.FileName(), "/data/FACTURI.txt");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/data/COMENZI.txt");
  EXPECT_FALSE(dialog.Execute());  // nothing queued
  EXPECT_EQ(app->PendingDialogAnswers(), 0u);
}

TEST(HeadlessBackend, BoxesReachTheHooksInOrderAndAreKept) {
  std::vector<std::string> printed;
  auto app = MakeHeadlessBackend({
      .onMessage = [&](std::string_view t) { printed.push_back("message: " + std::string(t)); },
      .onException = [&](std::string_view t) { printed.push_back("error: " + std::string(t)); },
      .title = "vostelcl",
  });
  app->ShowMessage("Date valide");
  app->ShowException("List index out of bounds (-1)");
  // An empty text is still shown, passed to the hook and recorded.
  app->ShowMessage("");
  EXPECT_EQ(printed, (std::vector<std::string>{"message: Date valide", "error: List index out of bounds (-1)",
                                               "message: "}));
  EXPECT_EQ(app->Messages(), (std::vector<std::string>{"Date valide", ""}));
  EXPECT_EQ(app->Exceptions(), (std::vector<std::string>{"List index out of bounds (-1)"}));
}

TEST(HeadlessBackend, KeepsTheCursorTitleAndReturnsFromRunAtOnce) {
  auto app = MakeHeadlessBackend({.title = "vostelcl"});
  EXPECT_EQ(app->GetCursor(), crDefault);
  app->SetCursor(crHourGlass);
  EXPECT_EQ(app->GetCursor(), crHourGlass);
  EXPECT_EQ(CursorName(app->GetCursor()), "crHourGlass");
  app->SetCursor(crDefault);
  EXPECT_EQ(CursorName(app->GetCursor()), "crDefault");
  EXPECT_EQ(app->Title(), "vostelcl");
  auto form = app->CreateForm(FormSpec{"Form1", 1419, 958, {}});
  EXPECT_EQ(app->Run(*form), 0);
}

TEST(HeadlessBackend, TitleDefaultsToTheExecutableName) {
  // No title is given, so the title comes from the test binary's name.
  EXPECT_EQ(MakeHeadlessBackend()->Title(), "ui_tests");
}

}  // namespace
}  // namespace ui
