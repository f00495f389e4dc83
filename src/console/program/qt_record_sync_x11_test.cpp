// The session of the window recording test once more on a real X server
// (Xvfb, started by the test program): the clicks on the buttons and on the
// list item and the typed text come from the X server as a user's input
// (XTest), through the window system's own event queue and focus, instead
// of events made inside Qt. The record replays headless to the same panel,
// list selection and edit text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <sstream>

#include "console/form/ClVostel.h"
#include "console/program/headless_runner.h"
#include "console/program/qt_record_sync.h"
#include "console/program/qt_record_test_session.h"
#include "console/testing/fake_server.h"
#include "console/testing/form_harness.h"
#include "ui/qt_backend.h"
#include "ui/virtual_x_server.h"
#include "ui/x11_user.h"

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

// The user's hand on a window of this program: each act goes through the X
// server, then the program's events run until the act shows.
class Hand {
 public:
  // Clicks `widget` at `local` (its centre by default).
  ::testing::AssertionResult Click(QWidget* widget, const std::function<bool()>& done,
                                   QPoint local = QPoint(-1, -1)) {
    if (local == QPoint(-1, -1)) local = widget->rect().center();
    const QPoint at = widget->mapToGlobal(local);
    if (!QGuiApplication::primaryScreen()->geometry().contains(at))
      return ::testing::AssertionFailure() << widget->objectName().toStdString() << " is off the screen";
    user_.MoveTo(at.x(), at.y());
    user_.Click();
    return Wait(done, "click on " + widget->objectName().toStdString());
  }
  ::testing::AssertionResult Type(const std::string& text, const std::function<bool()>& done) {
    user_.Type(text);
    return Wait(done, "typing " + text);
  }

 private:
  static ::testing::AssertionResult Wait(const std::function<bool()>& done, const std::string& act) {
    if (QTest::qWaitFor(done, 5000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no effect of the " << act;
  }
  ui::X11User user_;
};

TEST(WindowRecordingOnX11, ASessionOfRealInputReplaysHeadlessToTheSamePanel) {
  FormHarness files;  // a temporary folder, and later the replay
  const std::string record = files.Folder() + "/window.vscript";
  const std::string document = files.WriteFile("facturi.txt", "F;1;2\r\n");

  auto app = QtBackendFailingOnErrorBoxes();
  const Settings settings = SettingsWithoutFiles();
  com::ComPtr<FakeServer> server = FakeServer::Create();
  Program(*server);
  SessionRecorder recorder(record, {});
  Hand hand;
  {
    TForm1 form(*app, settings, ServerConnector{[&] { return com::ComPtr<IVostelObject>(server); }, {}});
    form.FormCreate();
    recorder.Attach(*app, form.Window());
    // A step that fails leaves early: the recorder still lets go of the form
    // before the form goes (its widgets report the focus moving away).
    struct FinishBeforeTheForm {
      SessionRecorder& recorder;
      ~FinishBeforeTheForm() { recorder.Finish(); }
    } finish_first{recorder};
    SyncRecorderWithWindow(recorder, form.Window());
    QWidget* window = ui::QtWindowOf(form.Window());
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the keys would go nowhere";
    auto widget = [](const ui::Control* control) { return ui::QtWidgetOf(*control); };
    auto recorded = [&](const std::string& tail) { return [&, tail] { return ReadAll(record).ends_with(tail); }; };

    auto* list = qobject_cast<QListWidget*>(widget(form.LFirme));
    ASSERT_TRUE(hand.Click(widget(form.GetFirme), [&] { return list->count() == 2; }));
    ASSERT_TRUE(hand.Click(list->viewport(), recorded("click GetFirme\nselect LFirme Beta SRL\n"),
                           list->visualItemRect(list->item(1)).center()))
        << "written at once: " << ReadAll(record);

    auto* edit = qobject_cast<QLineEdit*>(widget(form.Edit1));
    ASSERT_TRUE(hand.Click(edit, [&] { return edit->hasFocus(); }));
    edit->selectAll();
    ASSERT_TRUE(hand.Type("01.02.2011", [&] { return edit->text() == "01.02.2011"; }));
    const size_t calls = server->Calls().size();
    ASSERT_TRUE(hand.Click(widget(form.Button44), [&] { return server->Calls().size() > calls; }));

    QWidget* panel = widget(form.Erori);
    ASSERT_TRUE(hand.Click(panel, [&] { return panel->hasFocus(); }));
    QTest::keyClick(panel, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(hand.Type("checked by hand", [&] {
      const auto lines = form.Erori->Lines();
      return !lines.empty() && lines.back().ends_with("checked by hand");
    }));

    AnswerNextDialog(QString::fromStdString(document));
    ASSERT_TRUE(hand.Click(widget(form.SenDocFile), [&] { return server->CountOf("SendDocFile") == 1; }));
    AnswerNextDialog(QString());
    ASSERT_TRUE(hand.Click(widget(form.SenDocFile), recorded("dialog cancel\nclick SenDocFile\n")));

    ASSERT_EQ(server->CountOf("SendDocFile"), 2) << "the cancelled dialog sends no lines";
    recorder.Finish();

    // The replay, headless, on a fake answering the same.
    Program(files.Local());
    std::ifstream script(record);
    std::ostringstream out, err;
    ASSERT_EQ(RunHeadlessScript(script, files.Form(), files.App(), out, err, {}, record), 0) << err.str();
    EXPECT_EQ(files.Panel(), form.Erori->Lines()) << ReadAll(record);
    EXPECT_EQ(files.Panel().back(), "checked by hand");
    EXPECT_EQ(form.LFirme->ItemIndex(), 1);
    EXPECT_EQ(files.List("LFirme").ItemIndex(), form.LFirme->ItemIndex());
    EXPECT_EQ(form.Edit1->Text(), "01.02.2011");
    EXPECT_EQ(files.Form().Edit1->Text(), form.Edit1->Text());
    EXPECT_EQ(files.Local().CallNames(), server->CallNames());
    ASSERT_EQ(files.Local().Calls().size(), server->Calls().size());
    for (size_t i = 0; i < server->Calls().size(); ++i)
      EXPECT_EQ(files.Local().Calls()[i].ins, server->Calls()[i].ins) << server->Calls()[i].name;
  }
}

}  // namespace
}  // namespace console

int main(int argc, char** argv) { return ui::RunQtTestsOnVirtualXServer(argc, argv); }
