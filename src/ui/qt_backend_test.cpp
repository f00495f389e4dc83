// The Qt window backend on the offscreen platform: geometry, fonts and
// stacking of a form, real clicks and typing, the sorted list box, the memo
// (also with a million lines), boxes, cursor and the open-file dialog.
#include "ui/qt_backend.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "ui/backend_conformance_test.h"
#include "ui/error.h"
#include "ui/headless_backend.h"
#include "ui/qt_panel_view.h"
#include "ui/qt_test_screen.h"
#include "ui/string_list.h"

namespace ui {
namespace {

using conformance::BackendConformance;
using conformance::kButton36Font;
using conformance::kForm1;
using conformance::kFormFont;
using conformance::Lines;
using conformance::NamedBackend;

// Geometry and font checks derive their expectations from this value; they check exact pixel
// numbers only when it is 96.
double ScreenDpi() { return QGuiApplication::primaryScreen()->logicalDotsPerInch(); }

// Waits in the event loop for a modal widget of type W (a box or dialog that
// the code under test opens and runs modally), then hands it to `act`, which
// must close it. Should the expected widget not appear, any other modal
// widget is closed after a while so that the test ends and fails instead of
// hanging.
template <typename W>
void WhenModalOpens(std::function<void(W*)> act) {
  // The timer has no parent and deletes itself through deleteLater once it has acted or given up;
  // polling every 10 ms for 1000 tries gives the widget about ten seconds to appear.
  auto* timer = new QTimer;
  // Held by a shared pointer because the connected lambda is const and is stored by the
  // connection, so the count needs to live outside it.
  auto tries = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
    // A modal widget of another type does not count; the timer keeps polling until the tries run
    // out.
    if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      // Runs inside the modal widget's own event loop, which spins while the code under test
      // blocks; if act does not close the widget, that call never returns.
      act(w);
    } else if (++*tries > 1000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the expected modal widget did not open";
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
    }
  });
  // Must be started before the call that opens the modal widget, since that call blocks; the first
  // timeout arrives once its event loop runs.
  timer->start();
}

class QtFormTest : public ::testing::Test {
 protected:
  // Declared first, so the backend exists before the form is created and outlives it when the
  // fixture is destroyed in reverse order.
  std::unique_ptr<Backend> app_ = MakeQtBackend();
  std::unique_ptr<Form> form_ = app_->CreateForm(kForm1);
  QWidget* window_ = QtWindowOf(*form_);
};

TEST(QtScaling, OffscreenScreenReportsAResolution) {
  // The form scales by this; the geometry tests below take it as it is.
  EXPECT_GT(ScreenDpi(), 0);
}

TEST_F(QtFormTest, ClientAreaIsTheDesignedSizeScaledToTheScreen) {
  // The form's design resolution is 120 DPI. At 96 DPI the factor is 0.8: 1419 becomes 1135.2, so
  // 1135, and 958 becomes 766.4, so 766.
  Scaling scaling(ScreenDpi(), 120);
  EXPECT_EQ(window_->size(), QSize(scaling.Length(1419), scaling.Length(958)));
  if (ScreenDpi() == 96) {
    EXPECT_EQ(window_->size(), QSize(1135, 766));
  }
  EXPECT_EQ(window_->windowTitle(), "Form1");
}

TEST_F(QtFormTest, WindowIsSizeablePlacedByTheSystemAndNeverScrolls) {
  Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  // No explicit position has been set, so the window system places the window.
  EXPECT_FALSE(window_->testAttribute(Qt::WA_Moved));
  EXPECT_EQ(window_->findChild<QScrollArea*>(), nullptr);
  EXPECT_EQ(window_->backgroundRole(), QPalette::Button);
  EXPECT_TRUE(window_->autoFillBackground());
}

TEST_F(QtFormTest, ControlsAreScaledStackedInCreationOrderAndChainedForTab) {
  // SAVETOFILE lies within Erori's bounds (x 699..838 inside 9..887, y 325..356 inside 240..553),
  // and GetReceptii starts at 1044, below the design height of 958.
  const ControlSpec table[] = {
      {"LFirme", ControlKind::ListBox, {20, 7, 375, 222}},
      {"Erori", ControlKind::Memo, {9, 240, 878, 313}},
      {"Edit3", ControlKind::Edit, {894, 263, 200, 24}, "D:\\COMObjs\\FACTINT2.txt"},
      {"SAVETOFILE", ControlKind::Button, {699, 325, 139, 31}, "SAVETOFILE"},  // inside Erori
      {"GetReceptii", ControlKind::Button, {670, 1044, 139, 30}, "GetReceptii"},  // below the client area
  };
  for (const auto& row : table) form_->Add(row);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));

  Scaling scaling(ScreenDpi(), 120);
  std::vector<QWidget*> widgets;
  for (const auto& row : table) {
    QWidget* w = QtWidgetOf(*form_->Find(row.name));
    ASSERT_NE(w, nullptr) << row.name;
    Rect r = scaling.Apply(row.bounds);
    EXPECT_EQ(w->geometry(), QRect(r.left, r.top, r.width, r.height)) << row.name;
    EXPECT_EQ(w->parentWidget(), window_);
    widgets.push_back(w);
  }
  if (ScreenDpi() == 96) {
    // At 0.8: 699 gives 559.2 so 559, 325 gives 260, 139 gives 111.2 so 111, and 31 gives 24.8 so
    // 25.
    EXPECT_EQ(widgets[3]->geometry(), QRect(559, 260, 111, 25));
  }

  // The button lying on the memo is drawn above it and takes the clicks there.
  QPoint inside = widgets[3]->geometry().center();
  // childAt returns the topmost child, and the button was created after the memo.
  EXPECT_EQ(window_->childAt(inside), widgets[3]);

  // Tab goes through the controls in table order.
  for (std::size_t i = 0; i + 1 < widgets.size(); ++i) {
    QWidget* next = widgets[i]->nextInFocusChain();
    // The focus chain also holds widgets that are not in the table, such as parts of the memo, so
    // those are skipped.
    while (next != nullptr && std::find(widgets.begin(), widgets.end(), next) == widgets.end()) {
      next = next->nextInFocusChain();
    }
    EXPECT_EQ(next, widgets[i + 1]) << "after " << table[i].name;
  }

  // The button below the client area exists but shows only in a larger window.
  EXPECT_GT(widgets[4]->geometry().top(), window_->height());
  // A point just inside the bottom-left corner of the window; the control below the client area
  // must not reach it.
  EXPECT_EQ(window_->childAt(window_->rect().bottomLeft() + QPoint(1, -1)), nullptr);
}

TEST_F(QtFormTest, MissingFontFamilyFallsBackToASansFontOfTheSamePixelHeightAndWeight) {
  Button& regular = form_->AddButton({"GetFirme", ControlKind::Button, {890, 0, 119, 22}, "GetFirme"});
  Button& own = form_->AddButton({"Button36", ControlKind::Button, {686, 880, 168, 31}, "SETIMPLICITACCEPTAT",
                                  &kButton36Font});
  Scaling scaling(ScreenDpi(), 120);

  // The regular button takes the form's font: 14 design pixels, bold. At 96 DPI that is 11.2, so
  // 11 pixels, as checked below.
  QFontInfo regularInfo(QtWidgetOf(regular)->font());
  EXPECT_EQ(regularInfo.pixelSize(), scaling.Length(14));
  EXPECT_TRUE(regularInfo.bold());
  EXPECT_FALSE(regularInfo.fixedPitch());
  // The family actually used must be one installed on the system, and not a serif one without Sans
  // in its name.
  EXPECT_TRUE(QFontDatabase::families().contains(regularInfo.family())) << regularInfo.family().toStdString();
  EXPECT_FALSE(regularInfo.family().contains("Serif") && !regularInfo.family().contains("Sans"))
      << regularInfo.family().toStdString();

  // Button36 carries its own font of 15 design pixels, not bold: 12 pixels at 96 DPI.
  QFontInfo ownInfo(QtWidgetOf(own)->font());
  EXPECT_EQ(ownInfo.pixelSize(), scaling.Length(15));
  EXPECT_FALSE(ownInfo.bold());
  if (ScreenDpi() == 96) {
    EXPECT_EQ(regularInfo.pixelSize(), 11);
    EXPECT_EQ(ownInfo.pixelSize(), 12);
  }
}

TEST_F(QtFormTest, MouseClickRunsTheHandlerAndItsErrorShowsInTheErrorBox) {
  Button& button = form_->AddButton({"GetFirme", ControlKind::Button, {890, 0, 119, 22}, "GetFirme"});
  auto* widget = qobject_cast<QPushButton*>(QtWidgetOf(button));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->text(), "GetFirme");
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));

  int clicks = 0;
  button.SetOnClick([&] { ++clicks; });
  QTest::mouseClick(widget, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);

  button.SetOnClick([&] {
    ++clicks;
    // The throw must not leave mouseClick; the backend catches it and shows the error box, which
    // the callback below reads and closes.
    throw Error("Class not registered");
  });
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Registered before the click, because the click blocks while the error box runs modally.
  WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  QTest::mouseClick(widget, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(text, "Class not registered");
  // The box title is the backend's title, the same string the plain box and Title() report.
  EXPECT_EQ(title, "ui_qt_tests");
}

TEST_F(QtFormTest, TypingGoesIntoEditBoxAndMemoAndBecomesTheirContent) {
  Edit& edit = form_->AddEdit({"Edit1", ControlKind::Edit, {1120, 256, 121, 24}, "Edit1"});
  Memo& memo = form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  EXPECT_EQ(edit.Text(), "Edit1");

  auto* line = QtWidgetOf(edit);
  line->setFocus();
  // Ctrl+A selects the initial text "Edit1", so the typed date replaces it.
  QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(line, "15.03.2004");
  EXPECT_EQ(edit.Text(), "15.03.2004");

  memo.Append("from the server");
  // After Append the caret sits in the empty block that follows the appended lines, so the typing
  // makes a new line.
  QTest::keyClicks(QtWidgetOf(memo), "typed");  // the caret is after the last line
  EXPECT_EQ(memo.Lines(), (Lines{"from the server", "typed"}));
  // Text ends every line with CR LF, the last one included.
  EXPECT_EQ(memo.Text(), "from the server\r\ntyped\r\n");
  // The last block now holds "typed", so the appended line goes after it, not into it.
  memo.Append("next");  // follows the typed line, which stays a line of its own
  EXPECT_EQ(memo.Lines(), (Lines{"from the server", "typed", "next"}));

  // Enter and Shift+Enter both start a new line.
  QTest::keyClicks(QtWidgetOf(memo), "x");
  // Shift+Return goes through the same branch as Return and inserts a line break.
  QTest::keyClick(QtWidgetOf(memo), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(QtWidgetOf(memo), "y");
  QTest::keyClick(QtWidgetOf(memo), Qt::Key_Return);
  QTest::keyClicks(QtWidgetOf(memo), "z");
  EXPECT_EQ(memo.Lines(), (Lines{"from the server", "typed", "next", "x", "y", "z"}));
}

TEST_F(QtFormTest, MemoWrapsWordsAndHasBothScrollBars) {
  Memo& memo = form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  // The memo's widget is the PanelView scroll area.
  auto* view = dynamic_cast<PanelView*>(QtWidgetOf(memo));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  memo.Append(std::string(600, 'w'));
  EXPECT_GT(view->RowsOf(0), 1);
  EXPECT_EQ(memo.LineCount(), 1);
}




// The shared conformance suite runs once per backend; each parameter's name becomes the suffix of
// the test names.
INSTANTIATE_TEST_SUITE_P(Backends, BackendConformance,
                         ::testing::Values(NamedBackend{"qt", [] { return MakeQtBackend(); }},
                                           NamedBackend{"headless", []() -> std::unique_ptr<Backend> {
                                                          return MakeHeadlessBackend({.title = "ui_qt_tests"});
                                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtFormTest, ListBoxSelectionByMouseIsTheItemIndex) {
  ListBox& list = form_->AddListBox({"LFirme", ControlKind::ListBox, {20, 7, 375, 222}});
  // Added out of order and in mixed case; the click on row 1 expects "Firma B", so the box sorts
  // without regard to case (firma a, Firma B, Firma C).
  for (const char* item : {"Firma C", "firma a", "Firma B"}) list.Add(item);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  auto* widget = qobject_cast<QListWidget*>(QtWidgetOf(list));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->selectionMode(), QAbstractItemView::SingleSelection);
  QRect second = widget->visualItemRect(widget->item(1));
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(list.Item(list.ItemIndex()), "Firma B");
}

TEST_F(QtFormTest, MemoHoldsAMillionLines) {
  constexpr int kRows = 1'000'000;
  Memo& memo = form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  window_->show();
  auto row = [](int i) {
    std::string text = "row " + std::to_string(i) + " ";
    // Padding with 'x' makes every row exactly 60 bytes; even "row 999999 " is only 11.
    text.resize(60, 'x');
    return text;
  };
  std::vector<std::string> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) rows.push_back(row(i));

  memo.AppendLines(rows);
  memo.Append("after the rows");
  // Lets pending layout and paint events run on the huge text before it is read back.
  QCoreApplication::processEvents();
  ASSERT_EQ(memo.LineCount(), kRows + 1);
  EXPECT_EQ(memo.Line(0), row(0));
  EXPECT_EQ(memo.Line(kRows / 2), row(kRows / 2));
  EXPECT_EQ(memo.Line(kRows - 1), row(kRows - 1));
  EXPECT_EQ(memo.Line(kRows), "after the rows");
  // Each row is 60 bytes plus CR LF, so 62, and the final line is 14 bytes plus CR LF, 16:
  // 62,000,000 + 16 in all.
  EXPECT_EQ(memo.Text().size(), std::size_t{kRows} * 62 + 16);

  StringList buffer;
  buffer.Add("one row");
  // Assign replaces the million lines with the buffer's content.
  memo.Assign(std::move(buffer));
  EXPECT_EQ(memo.Lines(), (Lines{"one row"}));
}

TEST(QtBackend, PlainMessageBoxHasNoIconOneOkAndTheTitle) {
  auto app = MakeQtBackend();
  EXPECT_EQ(app->Title(), "ui_qt_tests");
  // Starts as Critical so that a box with no icon is told apart from a callback that never ran.
  QMessageBox::Icon icon = QMessageBox::Critical;
  QMessageBox::StandardButtons buttons;
  QString title, text;
  Qt::TextFormat format = Qt::AutoText;
  WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
    icon = box->icon();
    buttons = box->standardButtons();
    title = box->windowTitle();
    text = box->text();
    format = box->textFormat();
    box->button(QMessageBox::Ok)->click();
  });
  app->ShowMessage("Cod articol <b>nou</b> : 1529");
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(title, "ui_qt_tests");
  // The markup comes back as it was given.
  EXPECT_EQ(text, "Cod articol <b>nou</b> : 1529");
  EXPECT_EQ(format, Qt::PlainText);  // shown as it is, never as markup
}

TEST(QtBackend, ErrorBoxHasTheErrorIconOneOkAndTheTitle) {
  auto app = MakeQtBackend();
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QString title;
  WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
    icon = box->icon();
    buttons = box->standardButtons();
    title = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  app->ShowException("List index out of bounds (-1)");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(title, "ui_qt_tests");
}

TEST(QtBackend, HourGlassIsOneOverrideCursorAndDefaultRemovesIt) {
  auto app = MakeQtBackend();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  app->SetCursor(crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(app->GetCursor(), crHourGlass);
  // A second hourglass must not push another override, or the single crDefault below would leave
  // one in place.
  app->SetCursor(crHourGlass);  // again: still a single override
  app->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(app->GetCursor(), crDefault);
  // crDefault with no override set changes nothing.
  app->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtFormTest, OpenDialogReturnsTheChosenFileAndKeepsItWhenCancelled) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path = dir.filePath("FACTURI.txt");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("F;1\r\n");
  }
  OpenDialog& dialog = form_->AddOpenDialog("OpenDialog1");
  window_->show();

  QString filter = "unset";
  WhenModalOpens<QFileDialog>([&](QFileDialog* d) {
    filter = d->nameFilters().join(";");
    // The dialog is pointed at the temporary file, then accepted as if the user had opened it.
    d->setDirectory(dir.path());
    d->selectFile(path);
    // As the user's Open: the dialog checks the file and takes it.
    QMetaObject::invokeMethod(d, "accept");
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), path.toStdString());
  // No filter at all, or only the catch-all one, is accepted.
  EXPECT_TRUE(filter.isEmpty() || filter == "All Files (*)") << filter.toStdString();

  // Rejecting leaves Execute false and FileName at the file chosen before.
  WhenModalOpens<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), path.toStdString());
}

// The widget's rectangle in the screen's own pixels (device pixels), where
// the toolkit's scaling, if any, has been applied.
QRect DevicePixels(const QWidget* w) {
  // With the toolkit's scaling turned off this ratio is 1.0 (checked below), so the device pixels
  // equal the geometry.
  const qreal dpr = w->devicePixelRatioF();
  const QRect g = w->geometry();
  return QRect(qRound(g.x() * dpr), qRound(g.y() * dpr), qRound(g.width() * dpr), qRound(g.height() * dpr));
}

// Runs at 96 DPI and at the design resolution (the program is registered
// twice): positions, sizes and fonts are the design units scaled by the
// form alone, in the screen's own pixels; at 120 DPI they are the design
// units exactly.
TEST(QtDpi, ControlsAndFontsAreTheDesignUnitsScaledOnceInScreenPixels) {
  auto app = MakeQtBackend();
  auto form = app->CreateForm(kForm1);
  QWidget* window = QtWindowOf(*form);
  // Rows of the form's table whose coordinates the toolkit's rounding on top
  // of the form's moved by a pixel.
  const ControlSpec table[] = {
      {"Button3", ControlKind::Button, {897, 294, 196, 24}, "Start import facturi"},
      {"SetLunaLucru", ControlKind::Button, {891, 66, 119, 23}, "SetLunaLucru"},
      {"Button12", ControlKind::Button, {218, 697, 277, 25}, "NART : setez cautare pe codIntern"},
      {"Edit3", ControlKind::Edit, {894, 263, 200, 24}, "D:\\COMObjs\\FACTINT2.txt"},
      {"Button36", ControlKind::Button, {686, 880, 168, 31}, "SETIMPLICITACCEPTAT", &kButton36Font},
  };
  for (const auto& row : table) form->Add(row);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  // The resolution of the offscreen test screen that main set up; the program runs the test at 96
  // and at 120.
  const int dpi = qt_test::TestScreenDpi();
  const Scaling scaling(dpi, 120);
  EXPECT_EQ(ScreenDpi(), dpi);
  EXPECT_EQ(window->devicePixelRatioF(), 1.0);
  EXPECT_EQ(DevicePixels(window).size(), QSize(scaling.Length(1419), scaling.Length(958)));
  for (const auto& row : table) {
    QWidget* w = QtWidgetOf(*form->Find(row.name));
    const Rect r = scaling.Apply(row.bounds);
    EXPECT_EQ(DevicePixels(w), QRect(r.left, r.top, r.width, r.height)) << row.name;
    const FontSpec& font = row.font != nullptr ? *row.font : kFormFont;
    // The font's pixel size in device pixels must match the scaled design height, so no second
    // scaling by the toolkit adds to the form's.
    EXPECT_EQ(qRound(QFontInfo(w->font()).pixelSize() * w->devicePixelRatioF()), scaling.Length(font.pixelHeight))
        << row.name;
  }
  if (dpi == 120) {
    // At 120 DPI the factor is 1, so the design rectangle comes back unchanged.
    EXPECT_EQ(DevicePixels(QtWidgetOf(*form->Find("Button3"))), QRect(897, 294, 196, 24));
  }
}

TEST_F(QtFormTest, ListBoxItemIndexIsTheSelectedRowNeverTheFocusedOne) {
  ListBox& list = form_->AddListBox({"LFirme", ControlKind::ListBox, {20, 7, 375, 222}});
  form_->AddButton({"GetFirme", ControlKind::Button, {890, 0, 119, 22}, "GetFirme"});
  // Row 1 after sorting is "Firma B", as the clicks below expect.
  list.AddItems({"Firma C", "Firma A", "Firma B"});
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  auto* widget = qobject_cast<QListWidget*>(QtWidgetOf(list));
  auto rowCentre = [&](int row) { return widget->visualItemRect(widget->item(row)).center(); };
  auto expectNone = [&](const char* after) {
    EXPECT_EQ(list.ItemIndex(), -1) << after;
    EXPECT_TRUE(widget->selectedItems().isEmpty()) << after;
    // Item(-1) throws ListIndexError when nothing is selected.
    EXPECT_THROW((void)list.Item(list.ItemIndex()), ListIndexError) << after;
  };

  // Tabbing in gives the first row the focus, not the selection.
  QtWidgetOf(*form_->Find("GetFirme"))->setFocus(Qt::OtherFocusReason);
  // Tab from the button moves the focus into the list box.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), widget);
  // Focus gives the box a current row, yet ItemIndex stays -1 because nothing is selected.
  EXPECT_GE(widget->currentRow(), 0);
  expectNone("tabbing into the box");

  // A click selects; Ctrl+click on the selected row deselects it, and the row
  // keeps the focus.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, rowCentre(1));
  EXPECT_EQ(list.Item(list.ItemIndex()), "Firma B");
  // Ctrl+click toggles the selection of the clicked row in single-selection mode.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
  EXPECT_EQ(widget->currentRow(), 1);
  expectNone("Ctrl+click on the selected row");

  // A click on the empty area below the rows drops the selection.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, rowCentre(2));
  EXPECT_EQ(list.ItemIndex(), 2);
  // Five pixels above the bottom of the viewport lies below the three rows.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, QPoint(5, widget->viewport()->height() - 5));
  expectNone("a click on the empty area");

  // The keyboard selects what it moves to.
  QTest::keyClick(widget, Qt::Key_Up);
  EXPECT_EQ(list.ItemIndex(), 1);

  list.SetItemIndex(-1);
  expectNone("SetItemIndex(-1)");
  list.SetItemIndex(0);
  EXPECT_EQ(list.Item(list.ItemIndex()), "Firma A");
  EXPECT_EQ(widget->selectedItems().size(), 1);
}


TEST_F(QtFormTest, EditBoxHoldsEveryCharacterTypedOrPasted) {
  Edit& edit = form_->AddEdit({"Edit2", ControlKind::Edit, {236, 817, 90, 24}, "Edit2"});
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  auto* line = qobject_cast<QLineEdit*>(QtWidgetOf(edit));
  line->setFocus();
  // QLineEdit's default maximum length is 32767 characters, so 40000 pasted and 100000 set
  // characters pass only if the backend lifts that limit.
  const std::string pasted(40'000, 'c');
  QGuiApplication::clipboard()->setText(QString::fromStdString(pasted));
  QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClicks(line, "xyz");
  EXPECT_EQ(edit.Text(), pasted + "xyz");

  const std::string set(100'000, 'k');
  edit.SetText(set);
  EXPECT_EQ(edit.Text(), set);
}

TEST_F(QtFormTest, EditBoxShowsTheStartOfAText) {
  Edit& edit = form_->AddEdit({"Edit3", ControlKind::Edit, {894, 263, 120, 24}, "D:\\COMObjs\\FACTINT2.txt"});
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  auto* line = qobject_cast<QLineEdit*>(QtWidgetOf(edit));
  // Narrower than its text, the box still opens on the text's start.
  ASSERT_GT(line->fontMetrics().horizontalAdvance(line->text()), line->width());
  EXPECT_EQ(line->cursorPosition(), 0);
  edit.SetText("C:\\a very long path\\that does not fit\\the box at all.txt");
  EXPECT_EQ(line->cursorPosition(), 0);
}

// A click made while a handler works (here: posted during it, as the window
// system queues the user's input) runs once the handler has returned, at
// once and in order; setting the cursor dispatches nothing meanwhile.
TEST_F(QtFormTest, SettingTheCursorDispatchesNothingAndAClickMadeMeanwhileRunsRightAfterTheHandler) {
  // Its handler posts a click on the other button and queues a timer, then blocks; order records
  // what runs when.
  Button& slow = form_->AddButton({"getstocart", ControlKind::Button, {902, 574, 196, 22}, "GetStocart"});
  Button& other = form_->AddButton({"GetFirme", ControlKind::Button, {890, 0, 119, 22}, "GetFirme"});
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  QWidget* otherWidget = QtWidgetOf(other);
  std::vector<std::string> order;
  other.SetOnClick([&] { order.push_back("other click"); });
  slow.SetOnClick([&] {
    order.push_back("handler starts");
    // Setting the cursor must not process events; if it did, the posted click would run inside
    // this handler.
    app_->SetCursor(crHourGlass);
    const QPoint at = otherWidget->rect().center();
    const QPoint global = otherWidget->mapToGlobal(at);
    QCoreApplication::postEvent(otherWidget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                             Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(otherWidget, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QTimer::singleShot(0, [&] { order.push_back("timer"); });
    // qSleep blocks without running the event loop, so the timer falls due without firing.
    QTest::qSleep(20);  // the server works; the timer is due
    app_->SetCursor(crDefault);
    order.push_back("handler ends");
  });
  QTest::mouseClick(QtWidgetOf(slow), Qt::LeftButton);
  // When mouseClick returns, only the handler itself has run.
  EXPECT_EQ(order, (Lines{"handler starts", "handler ends"}));
  QCoreApplication::processEvents();
  // Once the loop runs, the posted click is delivered before the due timer.
  EXPECT_EQ(order, (Lines{"handler starts", "handler ends", "other click", "timer"}));
}

TEST(QtBackend, ALongTextKeepsTheBoxWithinTheScreenAndTheWholeTextInTheDetails) {
  auto app = MakeQtBackend();
  // Each text is tried with CR LF line ends.
  for (const std::string& text : conformance::LongBoxTexts("\r\n")) {
    QRect box, ok;
    QString details;
    WhenModalOpens<QMessageBox>([&](QMessageBox* b) {
      box = b->frameGeometry();
      QAbstractButton* button = b->button(QMessageBox::Ok);
      // The OK button's rectangle in global coordinates, compared with the screen's available
      // area.
      ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
      details = b->detailedText();
      button->click();
    });
    app->ShowException(text);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(box.height(), screen.height()) << text.substr(0, 20);
    EXPECT_LE(box.width(), screen.width());
    EXPECT_TRUE(screen.contains(ok)) << "OK at " << ok.x() << "," << ok.y();
    // The details show every line (the text box keeps line feeds alone).
    std::string expected = text;
    // CR is dropped from the expected text, so the details must hold every line with LF alone.
    std::erase(expected, '\r');
    EXPECT_TRUE(details.toStdString() == expected) << "the details lost text";
  }
}

}  // namespace
}  // namespace ui

int main(int argc, char** argv) {
  // No display is needed: the tests draw on the offscreen platform, on a
  // screen of VOSTEL_TEST_DPI.
  std::filesystem::path screen = ui::qt_test::UseOffscreenTestScreen();
  ::testing::InitGoogleTest(&argc, argv);
  // Created after the offscreen screen is set up and after InitGoogleTest has taken its own flags
  // out of argc and argv.
  QApplication application(argc, argv);
  // The screen file is needed only while QApplication is being constructed, and is deleted right
  // after.
  std::filesystem::remove(screen);
  return RUN_ALL_TESTS();
}
