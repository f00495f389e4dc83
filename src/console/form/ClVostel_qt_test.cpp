// The form in the Qt window backend: every control where the layout table
// puts it at 96 DPI, and one real click or key press per control kind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "console/form/ClVostel.h"
#include "console/form/layout.h"
#include "console/testing/fake_server.h"
#include "ui/geometry.h"
#include "ui/qt_backend.h"

namespace console {
namespace {

using testing::FakeServer;
using testing::Reply;
using Lines = std::vector<std::string>;

class QtForm : public ::testing::Test {
 protected:
  QtForm()
      : app(ui::MakeQtBackend()),
        env(TestEnvironment()),
        settings(env),
        server(FakeServer::Create()),
        form(*app, settings, ServerConnector{[this] { return com::ComPtr<IVostelObject>(server); }, {}}) {
    form.FormCreate();
  }

  static UserEnvironment TestEnvironment() {
    UserEnvironment e;
    e.configDir = e.dataDir = "/nonexistent";
    return e;
  }

  QWidget* window() { return ui::QtWindowOf(form.Window()); }
  template <class W>
  W* widget(const ui::Control* control) {
    return qobject_cast<W*>(ui::QtWidgetOf(*control));
  }

  std::unique_ptr<ui::Backend> app;
  UserEnvironment env;
  Settings settings;
  com::ComPtr<FakeServer> server;
  TForm1 form;
};

TEST_F(QtForm, TheWindowHasTheDesignedClientSizeScaledTo96Dpi) {
  ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
  EXPECT_EQ(window()->size(), QSize(1135, 766));
  EXPECT_EQ(window()->windowTitle(), "Form1");
  EXPECT_TRUE(window()->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
  EXPECT_EQ(window()->font().pixelSize(), 11);
  EXPECT_TRUE(window()->font().bold());
}

TEST_F(QtForm, EveryControlIsWhereTheLayoutTablePutsIt) {
  const ui::Scaling at96(96, 120);
  ASSERT_EQ(FormLayout().size(), 107u);
  ASSERT_EQ(form.Window().Controls().size(), 107u);
  for (const LayoutRow& row : FormLayout()) {
    SCOPED_TRACE(std::string(row.control.name));
    ui::Control* control = form.Window().Find(row.control.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->TabOrder(), row.tabOrder);
    QWidget* w = ui::QtWidgetOf(*control);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), window());
    const ui::Rect r = at96.Apply(row.control.bounds);
    EXPECT_EQ(w->geometry(), QRect(r.left, r.top, r.width, r.height));
    switch (row.control.kind) {
      case ui::ControlKind::Button:
        ASSERT_NE(qobject_cast<QPushButton*>(w), nullptr);
        EXPECT_EQ(qobject_cast<QPushButton*>(w)->text().toStdString(), row.control.text);
        break;
      case ui::ControlKind::ListBox:
        EXPECT_NE(qobject_cast<QListWidget*>(w), nullptr);
        break;
      case ui::ControlKind::Memo:
        EXPECT_NE(qobject_cast<QPlainTextEdit*>(w), nullptr);
        break;
      case ui::ControlKind::Edit:
        ASSERT_NE(qobject_cast<QLineEdit*>(w), nullptr);
        EXPECT_EQ(qobject_cast<QLineEdit*>(w)->text().toStdString(), row.control.text);
        break;
    }
    const bool own = row.control.name == "Button36";
    EXPECT_EQ(w->font().pixelSize(), own ? 12 : 11);
    EXPECT_EQ(w->font().bold(), !own);
  }
}

TEST_F(QtForm, TheCaptionsThatDifferFromTheirNames) {
  EXPECT_EQ(widget<QPushButton>(form.SenDocFile)->text(), "SendDocFile");
  EXPECT_EQ(widget<QPushButton>(form.ss)->text(), "GETRECEIVINGSTATUS");
  EXPECT_EQ(widget<QPushButton>(form.xxx)->text(), "ModificaPart");
  EXPECT_EQ(widget<QPushButton>(form.ImportPlati)->text(), "Start  ImportPlati");
  EXPECT_EQ(widget<QPushButton>(form.Button42)->text(), "Vostel = nil;");
  EXPECT_EQ(widget<QLineEdit>(form.Edit3)->text(), "D:\\COMObjs\\FACTINT2.txt");
}

TEST_F(QtForm, TabbingFollowsTheTableOrder) {
  std::vector<QWidget*> chain;
  for (const auto& control : form.Window().Controls()) chain.push_back(ui::QtWidgetOf(*control));
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    QWidget* next = chain[i]->nextInFocusChain();
    while (next != chain[i] && (next->parentWidget() != window() || !(next->focusPolicy() & Qt::TabFocus)))
      next = next->nextInFocusChain();
    EXPECT_EQ(next, chain[i + 1]) << "after tab order " << i;
  }
}

TEST_F(QtForm, TheMessagePanelWrapsAndScrolls) {
  auto* panel = widget<QPlainTextEdit>(form.Erori);
  EXPECT_EQ(panel->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(panel->isReadOnly());
}

TEST_F(QtForm, RealClicksAndKeysReachTheHandlers) {
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));

  // Button: GetFirme fills the sorted list box.
  server->On("GetFirme", Reply().List("Firme", {"Beta SRL", "Alfa SA"}));
  QTest::mouseClick(widget<QPushButton>(form.GetFirme), Qt::LeftButton);
  EXPECT_EQ(form.LFirme->Items(), (Lines{"Alfa SA", "Beta SRL"}));

  // List box: a click on an item selects it.
  auto* list = widget<QListWidget>(form.LFirme);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(form.LFirme->ItemIndex(), 1);

  // Edit box: typed text is what Button44 sends.
  auto* edit = widget<QLineEdit>(form.Edit1);
  edit->selectAll();
  QTest::keyClicks(edit, "01.02.2011");
  server->Messages({"Data setata"});
  QTest::mouseClick(widget<QPushButton>(form.Button44), Qt::LeftButton);
  EXPECT_EQ(server->Last("SetDataReferinta").ins, (Lines{"\"01.02.2011\""}));

  // Memo: a line typed by the user is part of the panel's lines.
  auto* panel = widget<QPlainTextEdit>(form.Erori);
  panel->moveCursor(QTextCursor::End);
  QTest::keyClicks(panel, "typed");
  EXPECT_EQ(form.Erori->Lines(), (Lines{"Data setata", "typed"}));

  // "Vostel = nil;" drops the reference.
  QTest::mouseClick(widget<QPushButton>(form.Button42), Qt::LeftButton);
  EXPECT_FALSE(form.Connected());
}

}  // namespace
}  // namespace console

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
