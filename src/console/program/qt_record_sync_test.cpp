// A session recorded in the window (Qt, offscreen): real clicks, a list item
// clicked, text typed into an edit box and the panel, an open-file dialog
// answered and one cancelled; the record replays headless to the same form.
#include "console/program/qt_record_sync.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sstream>

#include "console/form/ClVostel.h"
#include "console/program/headless_runner.h"
#include "console/program/qt_record_test_session.h"
#include "console/testing/fake_server.h"
#include "console/testing/form_harness.h"
#include "ui/qt_backend.h"

namespace console {
namespace {

using testing::FakeServer;
using testing::FormHarness;
using testing::Reply;
using record_test::AnswerNextDialog;
using record_test::Program;
using record_test::QtBackendFailingOnErrorBoxes;
using record_test::ReadAll;
using record_test::SettingsWithoutFiles;

// The session is recorded against a live fake server. The record file alone is then replayed
// headless against a second fake programmed the same way, and the panel, list selection, edit text
// and every call with its inputs must match.
TEST(WindowRecording, ASessionInTheWindowReplaysHeadlessToTheSamePanel) {
  FormHarness files;  // a temporary folder, and later the replay
  const std::string record = files.Folder() + "/window.vscript";
  const std::string document = files.WriteFile("facturi.txt", "F;1;2\r\n");

  auto app = QtBackendFailingOnErrorBoxes();
  const Settings settings = SettingsWithoutFiles();
  com::ComPtr<FakeServer> server = FakeServer::Create();
  Program(*server);
  // The warn callback is empty, so a failed write of the record reports nothing here.
  SessionRecorder recorder(record, {});
  {
    // Every plain creation hands back the same fake, so its call log gathers the session's calls.
    TForm1 form(*app, settings, ServerConnector{[&] { return com::ComPtr<IVostelObject>(server); }, {}});
    form.FormCreate();
    recorder.Attach(*app, form.Window());
    // Attach comes first: until it sets the form, Sync does nothing, and its snapshot is the
    // baseline later syncs compare against.
    SyncRecorderWithWindow(recorder, form.Window());
    QWidget* window = ui::QtWindowOf(form.Window());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto widget = [](const ui::Control* control) { return ui::QtWidgetOf(*control); };

    QTest::mouseClick(widget(form.GetFirme), Qt::LeftButton);
    auto* list = qobject_cast<QListWidget*>(widget(form.LFirme));
    // Clicks the second item, "Beta SRL" in the fake's reply order. The itemSelectionChanged
    // hookup writes the select line right away, which the next check reads before any further
    // click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(ReadAll(record).ends_with("click GetFirme\nselect LFirme Beta SRL\n")) << "written at once";

    auto* edit = qobject_cast<QLineEdit*>(widget(form.Edit1));
    edit->setFocus();
    // Selecting all makes the typed date replace the edit's text. The click on Button44 then syncs
    // it as a type line ahead of its own click line.
    edit->selectAll();
    QTest::keyClicks(edit, "01.02.2011");
    QTest::mouseClick(widget(form.Button44), Qt::LeftButton);

    QWidget* panel = widget(form.Erori);
    panel->setFocus();
    // Ctrl+End moves the cursor to the panel's end before typing. Any change other than lines
    // added below would make the recorder write a clear and the whole panel again.
    QTest::keyClick(panel, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel, "checked by hand");

    // Each answer is armed before its click, because the dialog opens modally inside the click
    // handler; the empty path cancels the second dialog.
    AnswerNextDialog(QString::fromStdString(document));
    QTest::mouseClick(widget(form.SenDocFile), Qt::LeftButton);
    AnswerNextDialog(QString());
    QTest::mouseClick(widget(form.SenDocFile), Qt::LeftButton);

    ASSERT_EQ(server->CountOf("SendDocFile"), 2) << "the cancelled dialog sends no lines";
    // Finish writes any change still unsynced and lets go of the app and form, so the file is
    // complete before it is read for the replay.
    recorder.Finish();

    // The replay, headless, on a fake answering the same.
    Program(files.Local());
    std::ifstream script(record);
    std::ostringstream out, err;
    ASSERT_EQ(RunHeadlessScript(script, files.Form(), files.App(), out, err, {}, record), 0) << err.str();
    EXPECT_EQ(files.Panel(), form.Erori->Lines()) << ReadAll(record);
    EXPECT_EQ(files.Panel().back(), "checked by hand");
    EXPECT_EQ(files.List("LFirme").ItemIndex(), form.LFirme->ItemIndex());
    EXPECT_EQ(files.Form().Edit1->Text(), "01.02.2011");
    // Call names and each call's inputs are compared in order, so the replay must drive the server
    // just as the window did.
    EXPECT_EQ(files.Local().CallNames(), server->CallNames());
    ASSERT_EQ(files.Local().Calls().size(), server->Calls().size());
    for (size_t i = 0; i < server->Calls().size(); ++i)
      EXPECT_EQ(files.Local().Calls()[i].ins, server->Calls()[i].ins) << server->Calls()[i].name;
  }
  std::string text = ReadAll(record);
  // Each answer sits before the click that opened its dialog, because DialogAnswered rewrites the
  // click line after the answer.
  EXPECT_NE(text.find("dialog open " + document + "\nclick SenDocFile\ndialog cancel\nclick SenDocFile\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace console
