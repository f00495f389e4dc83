// The message panel's view against QPlainTextEdit, the plain text control it
// stands in for: the same program actions and the same keys give the same
// lines. Also what the plain control does not show: a wrapped line is one
// line, selection by mouse and copy, and a view of many lines.
#include "ui/qt_panel_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/lines.h"
#include "ui/qt_backend.h"

namespace ui {
namespace {

using Lines = std::vector<std::string>;

// The form and panel layout both fixtures build. The panel is added as a Memo, and the Qt backend
// shows it through a widget that PanelViewTest casts to PanelView.
const FormSpec kForm{"Form1", 1419, 958, {"MS Sans Serif", 14, true}};
const ControlSpec kPanel{"Erori", ControlKind::Memo, {9, 240, 878, 313}};

// Shift+Enter starts a new line like Enter, as the panel always did (a plain
// QPlainTextEdit puts a line separator into the line instead).
class EnterBreaksLines : public QPlainTextEdit {
 protected:
  // Only Return or Enter with Shift held is changed: a copy of the event without Shift goes to the
  // base handler, so it starts a new QTextBlock as plain Enter does. Every other key reaches the
  // base handler unchanged.
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || !event->modifiers().testFlag(Qt::ShiftModifier)) return QPlainTextEdit::keyPressEvent(event);
    QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text());
    QPlainTextEdit::keyPressEvent(&plain);
  }
};

// The panel as it was built on QPlainTextEdit: lines put in by the program
// go after the last line (a typed last line stays a line of its own) with
// undo cleared, and the text is replaced with setPlainText.
class PlainPanel {
 public:
  // Takes the font and size of the widget under test, so the plain control breaks lines at the
  // same width with the same font as the view it is compared against.
  explicit PlainPanel(const QWidget& like) : edit_(std::make_unique<EnterBreaksLines>()) {
    edit_->setFont(like.font());
    edit_->resize(like.size());
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  }

  QWidget* Widget() const { return edit_.get(); }

  // Each given line goes through AppendAsLines into one string, which is then inserted at the
  // document's end as a single edit.
  void Append(const Lines& lines) {
    std::string block;
    for (const auto& line : lines) AppendAsLines(block, line);
    QTextDocument* doc = edit_->document();
    QString text = QString::fromStdString(block);
    // A block's length counts its characters plus one for its separator, so a length above 1 means
    // the last line has text (for example "typed", length 6). The leading newline then keeps that
    // line apart from the appended ones. An empty last block gets none.
    if (doc->lastBlock().length() > 1) text.prepend(QLatin1Char('\n'));
    // Turning undo off also drops the undo history, so a later Ctrl+Z cannot take back the
    // inserted lines or any typing before them. Undo is turned back on only after the insert, so
    // that later typing is undoable again.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    doc->setUndoRedoEnabled(true);
    // Puts the caret after the inserted text, so typing that follows an Append continues at the
    // end.
    edit_->setTextCursor(cursor);
  }

  // SplitText breaks the text at CR LF, CR or LF, and each piece goes through AppendAsLines.
  // setPlainText then replaces the whole document and clears its undo history, which is what the
  // panel's own SetText is compared against.
  void SetText(const std::string& text) {
    std::string block;
    for (const auto& line : SplitText(text)) AppendAsLines(block, line);
    edit_->setPlainText(QString::fromStdString(block));
  }

  // One entry per QTextBlock. A final empty block, the one after a closing newline, is dropped:
  // blocks "a" and "" read as {"a"}, and an empty document, which has one empty block, reads as
  // {}.
  Lines Content() const {
    Lines lines;
    for (QTextBlock b = edit_->document()->firstBlock(); b.isValid(); b = b.next()) lines.push_back(b.text().toStdString());
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

 private:
  // Created as EnterBreaksLines, so the key sequences see the same Shift+Enter behaviour on both
  // sides.
  std::unique_ptr<QPlainTextEdit> edit_;
};

// The kinds of step a Sequence is made of. Each step is run once on the panel and once on the
// PlainPanel.
enum class Act { Append, SetText, Clear, Type, Key, Clipboard };

// `text` serves Append, SetText, Type and Clipboard. `key` and `modifiers` serve only Key.
struct Action {
  Act act;
  std::string text{};  // lines split at '|' for Append
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers{};
};

// Builders that let the sequences below read as scripts. Key takes no modifiers unless given some.
Action Append(std::string lines) { return {Act::Append, std::move(lines)}; }
Action SetText(std::string text) { return {Act::SetText, std::move(text)}; }
Action Type(std::string text) { return {Act::Type, std::move(text)}; }
Action Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { return {Act::Key, {}, key, modifiers}; }
Action Clipboard(std::string text) { return {Act::Clipboard, std::move(text)}; }
const Action kClear{Act::Clear};
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// Splits at every '|' and keeps empty pieces. "a||b" gives {"a","","b"}, a trailing bar gives a
// final empty line, and "" gives {""}. Only Append splits this way; a '|' passed to Type is typed
// as a character.
Lines Split(const std::string& joined) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t bar = joined.find('|'); bar != std::string::npos; bar = joined.find('|', start)) {
    lines.push_back(joined.substr(start, bar - start));
    start = bar + 1;
  }
  lines.push_back(joined.substr(start));
  return lines;
}

// Types `text` as key presses; characters without a key of their own come
// as the text of a key event, as an input method gives them.
void TypeText(QWidget* target, const QString& text) {
  for (QChar c : text) {
    // ASCII characters go through QTest::keyClick, which derives the key from the character.
    // Others, such as 'ș', are sent as a press and a release with Key_unknown that carry only the
    // text.
    if (c.unicode() < 0x80) {
      QTest::keyClick(target, c.toLatin1());
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &release);
    }
  }
}

// `name` becomes the test's name through the generator given to INSTANTIATE_TEST_SUITE_P.
struct Sequence {
  const char* name;
  std::vector<Action> actions;
};

// Each sequence starts on an empty panel and an empty plain control. Before each side runs, the
// clipboard holds "clipboard", so a paste that comes before any copy or Clipboard step pastes that
// word.
const Sequence kSequences[] = {
    {"typed after appended lines, then more lines",
     {Append("a"), Append("b\r\nc"), Type("typed"), Append("next|last")}},
    {"a line typed in the middle",
     {Append("r1|r2|r3"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Down), Key(Qt::Key_End), Type("X"),
      Key(Qt::Key_Return), Type("Y")}},
    {"backspace at a line start joins two lines",
     {SetText("one\r\ntwo"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Down), Key(Qt::Key_Backspace), Type("+")}},
    {"delete at a line end joins two lines",
     {SetText("ab\r\ncd"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_End), Key(Qt::Key_Delete)}},
    {"left and right cross line ends",
     {SetText("ab\r\ncd"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Down), Key(Qt::Key_Left), Type("|"),
      Key(Qt::Key_Right), Key(Qt::Key_Right), Type("^")}},
    {"Enter and Shift+Enter both break the line",
     {Type("x"), Key(Qt::Key_Return, kShift), Type("y"), Key(Qt::Key_Enter), Type("z")}},
    {"a selection by Shift+keys cut and pasted at the end",
     {SetText("alpha\r\nbeta\r\ngamma"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Down, kShift),
      Key(Qt::Key_Right, kShift), Key(Qt::Key_X, kCtrl), Key(Qt::Key_End, kCtrl), Key(Qt::Key_V, kCtrl)}},
    {"lines copied and pasted in the middle of a line",
     {Append("one|two|three"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Down, kShift), Key(Qt::Key_Down, kShift),
      Key(Qt::Key_C, kCtrl), Key(Qt::Key_Right), Key(Qt::Key_Right), Key(Qt::Key_V, kCtrl)}},
    {"pasted text breaks at CR LF, CR and LF",
     {Append("first"), Clipboard("p\r\nq\rr\ns"), Key(Qt::Key_V, kCtrl)}},
    {"select all and type over it",
     {SetText("a\r\nb\r\nc"), Key(Qt::Key_A, kCtrl), Type("z")}},
    {"undo removes a run of typing",
     {Append("x|y"), Key(Qt::Key_Home, kCtrl), Type("abc"), Key(Qt::Key_Z, kCtrl)}},
    {"undo brings back what backspace removed",
     {SetText("hello"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_End), Key(Qt::Key_Backspace), Key(Qt::Key_Backspace),
      Key(Qt::Key_Z, kCtrl)}},
    {"undo of a cut and of a paste",
     {SetText("one two"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Right, kShift), Key(Qt::Key_Right, kShift),
      Key(Qt::Key_X, kCtrl), Key(Qt::Key_End), Key(Qt::Key_V, kCtrl), Key(Qt::Key_Z, kCtrl), Key(Qt::Key_Z, kCtrl)}},
    {"redo after undo", {Type("abc"), Key(Qt::Key_Z, kCtrl), Key(Qt::Key_Z, kCtrl | kShift)}},
    {"lines put in by the program are not undone",
     {Type("t"), Append("server"), Key(Qt::Key_Z, kCtrl), Type("u"), Key(Qt::Key_Z, kCtrl), Key(Qt::Key_Z, kCtrl)}},
    {"clear, then type",
     {Append("r1|r2"), Type("typed"), kClear, Type("fresh"), Key(Qt::Key_Z, kCtrl), Key(Qt::Key_Z, kCtrl)}},
    {"replace keeps nothing of before", {Append("old"), Type("typed"), SetText("new\r\n\r\nrows\r\n")}},
    {"typing on an empty line in the middle",
     {SetText("a\r\n\r\nc"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Down), Type("b")}},
    {"words: Ctrl+arrows and Ctrl+Backspace",
     {SetText("alpha beta gamma"), Key(Qt::Key_Home, kCtrl), Key(Qt::Key_Right, kCtrl), Type("["),
      Key(Qt::Key_End), Key(Qt::Key_Backspace, kCtrl)}},
    {"page keys move the caret to the text's ends",
     {Append("a|b|c"), Key(Qt::Key_PageUp), Type("1"), Key(Qt::Key_PageDown), Type("2")}},
    {"non-ASCII text", {Append("ș ț ă|î â"), Key(Qt::Key_Up), Key(Qt::Key_End), Key(Qt::Key_Backspace), Type("ä")}},
};

class PanelAgainstPlainText : public ::testing::TestWithParam<Sequence> {
 protected:
  // A fresh backend, form and panel are made for each sequence. Waiting for exposure makes sure
  // key events reach a shown window.
  void SetUp() override {
    form_ = app_->CreateForm(kForm);
    memo_ = &form_->AddMemo(kPanel);
    QtWindowOf(*form_)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtWindowOf(*form_)));
  }

  // Declared before form_, so the backend is destroyed after the form it created.
  std::unique_ptr<Backend> app_ = MakeQtBackend();
  std::unique_ptr<Form> form_;
  Memo* memo_ = nullptr;
};

// Runs the same actions twice: first on the panel (side 0), then on the PlainPanel. Only the final
// lines are compared, and through Lines(), LineCount() and Line(i), so all three ways of reading
// the panel must agree.
TEST_P(PanelAgainstPlainText, GivesTheSameLines) {
  QWidget* view = QtWidgetOf(*memo_);
  PlainPanel plain(*view);
  plain.Widget()->show();
  for (int side = 0; side < 2; ++side) {
    const bool onView = side == 0;
    QWidget* target = onView ? view : plain.Widget();
    // Both sides share the system clipboard, so it is reset here: the second side must not start
    // with what the first side copied.
    QGuiApplication::clipboard()->setText("clipboard");
    for (const Action& a : GetParam().actions) {
      switch (a.act) {
        case Act::Append:
          if (onView) {
            memo_->AppendLines(Split(a.text));
          } else {
            plain.Append(Split(a.text));
          }
          break;
        case Act::SetText:
          if (onView) {
            memo_->SetText(a.text);
          } else {
            plain.SetText(a.text);
          }
          break;
        case Act::Clear:
          if (onView) {
            memo_->Clear();
          } else {
            // Clearing the plain control is replacing its text with an empty string, which also
            // clears its undo history.
            plain.SetText("");
          }
          break;
        case Act::Type:
          TypeText(target, QString::fromStdString(a.text));
          break;
        case Act::Key:
          // A press and a release with the given modifiers, sent to whichever widget this side
          // targets.
          QTest::keyClick(target, a.key, a.modifiers);
          break;
        case Act::Clipboard:
          QGuiApplication::clipboard()->setText(QString::fromStdString(a.text));
          break;
      }
    }
  }
  const Lines expected = plain.Content();
  EXPECT_EQ(memo_->Lines(), expected);
  // Stops here on a count mismatch, so the loop below only asks for lines that exist on both
  // sides.
  ASSERT_EQ(memo_->LineCount(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(memo_->Line(static_cast<int>(i)), expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Sequences, PanelAgainstPlainText, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

class PanelViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  // A row's middle, in the view's coordinates, at `x`.
  QPoint RowPoint(int row, int x) const { return {x, 4 + row * view_->RowHeight() + view_->RowHeight() / 2}; }

  std::unique_ptr<Backend> app_ = MakeQtBackend();
  std::unique_ptr<Form> form_ = app_->CreateForm(kForm);
  Memo& memo_ = form_->AddMemo(kPanel);
  QWidget* window_ = QtWindowOf(*form_);
  // Null when the memo's widget is not a PanelView; the first test asserts against that before
  // using it.
  PanelView* view_ = dynamic_cast<PanelView*>(QtWidgetOf(memo_));
};

TEST_F(PanelViewTest, WrapsAtTheWidthWithBothScrollBarsAndSavesAWrappedLineAsOne) {
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  std::string longLine;
  // Eighty words with spaces between them ("word0 word1 …"), so this line wraps at word boundaries
  // over several rows.
  for (int i = 0; i < 80; ++i) longLine += "word" + std::to_string(i) + " ";
  std::string unbroken(400, 'x');  // no word boundary: wraps anywhere
  memo_.Append("short");
  memo_.Append(longLine);
  memo_.Append(unbroken);
  // Lets the view lay out the new lines before their rows are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(view_->RowsOf(0), 1);
  EXPECT_GT(view_->RowsOf(1), 2);
  EXPECT_GT(view_->RowsOf(2), 1);
  EXPECT_EQ(memo_.Lines(), (Lines{"short", longLine, unbroken}));
  // Text() ends every line with CR LF, the last one included, however many rows the line was
  // wrapped into.
  EXPECT_EQ(memo_.Text(), "short\r\n" + longLine + "\r\n" + unbroken + "\r\n");

  // Narrower, the long line takes more rows; it is still one line.
  const int before = view_->RowsOf(1);
  // Half the width puts fewer characters on each row, so the same line needs more rows, while the
  // line count stays 3.
  view_->resize(view_->width() / 2, view_->height());
  EXPECT_GT(view_->RowsOf(1), before);
  EXPECT_EQ(memo_.LineCount(), 3);
  // With every line wrapped at the width, the horizontal bar, though always on, has no range.
  EXPECT_EQ(view_->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PanelViewTest, MouseSelectionIsCopiedAsLinesBrokenByLineFeeds) {
  memo_.AppendLines(Lines{"first line", "second line", "third line"});
  QCoreApplication::processEvents();
  QWidget* area = view_->viewport();
  // From the start of the first row, dragged to the middle of the second.
  QTest::mousePress(area, Qt::LeftButton, {}, RowPoint(0, 5));
  // The move is built by hand so that it carries LeftButton among the held buttons, as a drag
  // does. button() stays NoButton, as for any move.
  QMouseEvent drag(QEvent::MouseMove, RowPoint(1, 30), area->mapToGlobal(RowPoint(1, 30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &drag);
  QTest::mouseRelease(area, Qt::LeftButton, {}, RowPoint(1, 30));
  ASSERT_TRUE(view_->HasSelection());
  const QString dragged = view_->SelectedText();
  // Only the start is checked: which column x = 30 lands on depends on the font. Lines are joined
  // with a bare LF, not CR LF.
  EXPECT_TRUE(dragged.startsWith("first line\nsec")) << dragged.toStdString();

  // Shift+click extends it to the end of the third line.
  QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, RowPoint(2, area->width() - 2));
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line\nthird line");
  EXPECT_EQ(memo_.LineCount(), 3) << "copying changes nothing";

  // A click without Shift drops the selection.
  QTest::mouseClick(area, Qt::LeftButton, {}, RowPoint(1, 5));
  EXPECT_FALSE(view_->HasSelection());
  // Line indices start at 0, so 1 is the second line, where the click landed.
  EXPECT_EQ(view_->Caret().line, 1u);
}

// Many lines of mixed lengths: the view lays out only what it shows, keeps
// the line at its top while the estimated heights are measured, and reaches
// the last line at the scroll bar's end.
TEST_F(PanelViewTest, ScrollsThroughManyLinesLayingOutOnlyWhatItShows) {
  constexpr std::size_t kCount = 200'000;
  LineStore lines;
  for (std::size_t i = 0; i < kCount; ++i) {
    std::string line = "line " + std::to_string(i);
    // Every seventh line gets 300 more characters, so that some lines wrap and the rows per line
    // vary.
    if (i % 7 == 0) line += " " + std::string(300, 'w');  // wraps
    lines.Add(line);
  }
  memo_.Assign(std::move(lines));
  QCoreApplication::processEvents();
  QScrollBar* bar = view_->verticalScrollBar();
  EXPECT_EQ(view_->Top().line, 0u);
  EXPECT_GT(bar->maximum(), static_cast<int>(kCount));

  // Jumps halfway down the scroll range. The top line must then fall between a quarter and three
  // quarters of the lines, even though most heights are still estimates.
  bar->setValue(bar->maximum() / 2);
  const std::size_t middle = view_->Top().line;
  EXPECT_GT(middle, kCount / 4);
  EXPECT_LT(middle, kCount * 3 / 4);
  // Painting measures the lines now shown. The top line must stay the same while their estimated
  // heights are replaced by measured ones.
  view_->viewport()->repaint();
  EXPECT_EQ(view_->Top().line, middle) << "measuring the shown lines moved the view";
  // The layouts kept stay bounded while far more lines exist; the same bound is checked again
  // after paging.
  EXPECT_LE(view_->CachedLayouts(), 512u);

  // Fifty page steps, each painted so that the newly shown lines are laid out and measured.
  for (int page = 0; page < 50; ++page) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    view_->viewport()->repaint();
  }
  EXPECT_GT(view_->Top().line, middle);
  EXPECT_LE(view_->CachedLayouts(), 512u);

  bar->setValue(bar->maximum());
  view_->viewport()->repaint();
  // Set again after the first repaint, in case measuring the last lines moved the maximum.
  bar->setValue(bar->maximum());
  view_->viewport()->repaint();
  // The last line (the empty block after it aside) is on screen: its rows
  // and the ones after it fit in a page.
  const HeightMap::Position top = view_->Top();
  // Starts negative by the rows of the top line that are scrolled above the view. With rowInLine 2
  // and 4 rows in that line, only 2 are counted.
  int rows = -static_cast<int>(top.rowInLine);
  for (std::size_t line = top.line; line < kCount; ++line) rows += view_->RowsOf(line);
  EXPECT_LE(rows, view_->PageRows());

  // Ctrl+Home and Ctrl+End carry caret and view to the ends.
  QTest::keyClick(view_, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view_->Top().line, 0u);
  QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view_->Caret().line, kCount);
  // The view followed the caret to within one page of the end.
  EXPECT_GT(view_->Top().line, kCount - static_cast<std::size_t>(view_->PageRows()));
  QTest::keyClicks(view_, "end");
  EXPECT_EQ(memo_.Line(static_cast<int>(kCount)), "end");
}

}  // namespace
}  // namespace ui
