// The form in the Qt window backend: every control where the layout table
// puts it at 96 DPI, and one real click or key press per control kind.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "console/form/ClVostel.h"
#include "console/form/layout.h"
#include "console/testing/fake_server.h"
#include "ui/geometry.h"
#include "ui/qt_backend.h"
#include "ui/qt_panel_view.h"
#include "ui/qt_test_screen.h"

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
    return dynamic_cast<W*>(ui::QtWidgetOf(*control));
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
        EXPECT_NE(dynamic_cast<ui::PanelView*>(w), nullptr);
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
  auto* panel = widget<ui::PanelView>(form.Erori);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // A line wider than the panel wraps onto more rows and stays one line.
  form.Erori->Append(std::string(600, 'w'));
  EXPECT_GT(panel->RowsOf(0), 1);
  EXPECT_EQ(form.Erori->LineCount(), 1);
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
  auto* panel = widget<ui::PanelView>(form.Erori);
  QTest::keyClick(panel, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(panel, "typed");
  EXPECT_EQ(form.Erori->Lines(), (Lines{"Data setata", "typed"}));

  // "Vostel = nil;" drops the reference.
  QTest::mouseClick(widget<QPushButton>(form.Button42), Qt::LeftButton);
  EXPECT_FALSE(form.Connected());
}

// A list box row that has the focus but is not selected is no item index:
// the handler ends with the index error and the server is not called.
TEST_F(QtForm, AFocusedButUnselectedCompanyIsNotSent) {
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  std::vector<std::string> errors;
  app->SetExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  });
  server->On("GetFirme", Reply().List("Firme", {"Beta SRL", "Alfa SA"}));
  QTest::mouseClick(widget<QPushButton>(form.GetFirme), Qt::LeftButton);
  auto* list = widget<QListWidget>(form.LFirme);
  widget<QPushButton>(form.GetFirme)->setFocus();
  QTest::keyClick(widget<QPushButton>(form.GetFirme), Qt::Key_Tab);  // into LFirme
  ASSERT_EQ(QApplication::focusWidget(), list);
  ASSERT_GE(list->currentRow(), 0);
  QTest::mouseClick(widget<QPushButton>(form.SetNumeFirma), Qt::LeftButton);
  EXPECT_EQ(errors, (Lines{"List index out of bounds (-1)"}));
  EXPECT_EQ(server->CountOf("SetNumeFirma"), 0);
}

// What is typed or pasted into Edit2 reaches the server whole.
TEST_F(QtForm, SetClasaSendsAPastedTextOfFortyThousandCharacters) {
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  auto* edit = widget<QLineEdit>(form.Edit2);
  const std::string text(40'000, 'k');
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::mouseClick(widget<QPushButton>(form.Button27), Qt::LeftButton);
  ASSERT_EQ(server->CountOf("SETCLASA"), 1);
  EXPECT_TRUE(server->Last("SETCLASA").ins == Lines{"\"" + text + "\""}) << "the text was cut";
}

// A click made while the server works on "GetStocart" runs as soon as the
// handler has returned, after it, with the cursor back at the default.
TEST_F(QtForm, AClickMadeDuringALongQueryRunsRightAfterIt) {
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  QPushButton* saveButton = widget<QPushButton>(form.SAVETOFILE);
  std::vector<std::string> order;
  form.SAVETOFILE->SetOnClick([&] { order.push_back("clicked, cursor " + std::string(ui::CursorName(app->GetCursor()))); });
  server->On("GetStocart", Reply().Long("Status", 0).List("Lista", {"row"}).Do([&](vostel::CallFrame&) {
    order.push_back("server works, cursor " + std::string(ui::CursorName(app->GetCursor())));
    const QPoint at = saveButton->rect().center();
    const QPoint global = saveButton->mapToGlobal(at);
    QCoreApplication::postEvent(saveButton, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(saveButton, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                            Qt::NoButton, Qt::NoModifier));
    return S_OK;
  }));
  QTest::mouseClick(widget<QPushButton>(form.getstocart), Qt::LeftButton);
  order.push_back("handler returned");
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (Lines{"server works, cursor crHourGlass", "handler returned", "clicked, cursor crDefault"}));
  EXPECT_EQ(form.Erori->Lines(), Lines{"row"});
}

// Scaling and fonts, run at 96 DPI and again at the design resolution of
// 120 DPI (the test program is registered twice).
using QtFormDpi = QtForm;

QRect DevicePixels(const QWidget* w) {
  const qreal dpr = w->devicePixelRatioF();
  const QRect g = w->geometry();
  return QRect(qRound(g.x() * dpr), qRound(g.y() * dpr), qRound(g.width() * dpr), qRound(g.height() * dpr));
}

TEST_F(QtFormDpi, EveryControlIsOnItsDesignUnitsScaledOnceInScreenPixels) {
  const int dpi = ui::qt_test::TestScreenDpi();
  const ui::Scaling scaling(dpi, 120);
  ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), dpi);
  int off = 0;
  for (const LayoutRow& row : FormLayout()) {
    QWidget* w = ui::QtWidgetOf(*form.Window().Find(row.control.name));
    const ui::Rect r = scaling.Apply(row.control.bounds);
    if (DevicePixels(w) != QRect(r.left, r.top, r.width, r.height)) ++off;
    if (dpi == 120) {
      const ui::Rect& d = row.control.bounds;
      EXPECT_EQ(DevicePixels(w), QRect(d.left, d.top, d.width, d.height)) << row.control.name;
    }
  }
  EXPECT_EQ(off, 0) << "controls off their scaled design units";
  EXPECT_EQ(DevicePixels(window()).size(), QSize(scaling.Length(1419), scaling.Length(958)));
}

// Every caption fits inside its button's frame without touching it (a pixel
// clear on each side), measured with the metrics of the font the button
// really has: the layout's font, or its stand-in.
TEST_F(QtFormDpi, EveryCaptionFitsItsButton) {
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  const ui::Scaling scaling(ui::qt_test::TestScreenDpi(), 120);
  int buttons = 0;
  for (const LayoutRow& row : FormLayout()) {
    if (row.control.kind != ui::ControlKind::Button) continue;
    ++buttons;
    auto* button = widget<QPushButton>(form.Window().Find(row.control.name));
    const QFontInfo font(button->font());
    EXPECT_TRUE(font.family() == "MS Sans Serif" || font.family() == "Roboto")
        << row.control.name << " shows in " << font.family().toStdString();
    const ui::FontSpec& spec = row.control.font != nullptr ? *row.control.font : FormProperties().font;
    EXPECT_EQ(font.pixelSize(), scaling.Length(spec.pixelHeight)) << row.control.name;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    constexpr int kClear = 1;  // pixels between the caption and the frame, each side
    EXPECT_LE(text + 2 * kClear, inside.width())
        << '"' << row.control.text << "\" is " << text << " pixels wide, its button " << inside.width() << " inside";
  }
  EXPECT_EQ(buttons, 101);
}

TEST_F(QtFormDpi, Edit3OpensAtTheStartOfItsText) {
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  auto* edit = widget<QLineEdit>(form.Edit3);
  EXPECT_EQ(edit->cursorPosition(), 0);
  EXPECT_EQ(edit->text(), "D:\\COMObjs\\FACTINT2.txt");
}

}  // namespace
}  // namespace console

int main(int argc, char** argv) {
  // The offscreen platform on a screen of VOSTEL_TEST_DPI, unless another
  // platform is asked for (a real display, to watch the tests).
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  std::filesystem::path screen;
  if (platform.isEmpty() || platform.startsWith("offscreen")) {
    screen = ui::qt_test::UseOffscreenTestScreen();
  } else {
    ui::PrepareQtApplication();
  }
  QApplication application(argc, argv);
  if (!screen.empty()) std::filesystem::remove(screen);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
