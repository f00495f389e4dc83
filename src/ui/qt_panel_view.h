// The message panel's widget in the Qt backend: an editable, word-wrapped
// text view with both scroll bars that holds millions of lines lightly.
//
// The text is a LineStore of blocks (one block per line, and after the last
// line the empty block where the next typed line goes, as in a plain text
// editor whose text ends with a line break). Only the lines on screen are
// laid out (one QTextLayout per line, a bounded cache of them); the heights
// of the others, in rows, are estimates from their lengths, replaced by the
// measured ones as lines are laid out (HeightMap). The vertical scroll bar
// counts rows; the top of the view is kept as a line and a row within it, so
// that refined estimates above or below do not move what the user sees.
//
// The user edits it as in a plain text editor: caret, selection by mouse and
// Shift+keys, copy, cut, paste, undo and redo of edits, context menu. Text
// put in by the program (AppendLines, SetLines) clears the undo history.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/height_map.h"
#include "ui/line_store.h"

class QTextLayout;
class QMenu;

namespace ui {

// A place in the text: a block and a position in it, in UTF-16 code units
// of the block's text.
struct TextPos {
  std::size_t line = 0;
  int column = 0;
  friend bool operator==(const TextPos&, const TextPos&) = default;
  friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

class PanelView : public QAbstractScrollArea {
 public:
  explicit PanelView(QWidget* parent = nullptr);
  ~PanelView() override;

  // --- Content put in by the program ---------------------------------------
  // Adds `lines` after the last line; a last line typed without a break
  // after it stays a line of its own. The caret goes after the new lines and
  // the view shows them. `lines` is left empty.
  void AppendLines(LineStore&& lines);
  // Replaces the whole text with `lines`; caret and view go to the start.
  void SetLines(LineStore&& lines);

  // The lines of the text: every block but an empty last one.
  std::size_t LineCount() const;
  std::string_view Line(std::size_t index) const { return blocks_.Line(index); }
  const LineStore& Blocks() const { return blocks_; }

  // --- Editing, as the keys and the mouse do it ------------------------------
  TextPos Caret() const { return caret_; }
  TextPos Anchor() const { return anchor_; }
  bool HasSelection() const { return caret_ != anchor_; }
  // Moves the caret to `pos` (clamped to the text); the selection runs from
  // the anchor to it when `select`, else it is dropped.
  void SetCaret(TextPos pos, bool select = false);
  // The selected text, blocks joined by '\n'.
  QString SelectedText() const;
  // Replaces the selection (or inserts at the caret) with `text`, in which
  // CR LF, CR and LF all break lines, as typed or pasted text.
  void InsertText(const QString& text);
  void Copy() const;
  void Cut();
  void Paste();
  void Undo();
  void Redo();
  void SelectAll();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  // --- Geometry, for tests and benchmarks -------------------------------------
  // Rows of the view's height, and the row height in pixels.
  int PageRows() const;
  int RowHeight() const { return rowHeight_; }
  // The rows that `line` takes at the current width, laying it out.
  int RowsOf(std::size_t line);
  // The first line shown at the top, and its row shown first.
  HeightMap::Position Top() const { return top_; }
  // Layouts held in the cache (bounded).
  std::size_t CachedLayouts() const { return layouts_.size(); }
  // Bytes of the text store and the height map, for the record.
  std::size_t MemoryUsage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;

 private:
  // One edit of the user's, as the undo history keeps it: at `start`, the
  // text `removed` was replaced by `inserted`.
  enum class EditKind : unsigned char { Typing, DeleteBack, DeleteForward, Other };
  struct EditRecord {
    EditKind kind = EditKind::Other;
    TextPos start;
    QString removed;
    QString inserted;
    TextPos caretBefore;
    TextPos anchorBefore;
  };

  enum class Move : unsigned char {
    NextChar, PreviousChar, NextWord, PreviousWord, Up, Down, StartOfRow, EndOfRow,
    StartOfText, EndOfText, PageUp, PageDown,
  };

  struct CachedLayout {
    std::unique_ptr<QTextLayout> layout;
    std::list<std::size_t>::iterator age;
  };

  QString BlockText(std::size_t line) const;
  QTextLayout& LayoutOf(std::size_t line);
  void ForgetLayoutsFrom(std::size_t line);
  void ForgetLayouts();
  std::int64_t Estimate(std::string_view line) const;
  void EstimateAll();
  void UpdateMetrics();
  int WrapWidth() const;

  // Replaces the text between `from` and `to` (from <= to) with `text` (its
  // blocks separated by '\n'); returns the end of the new text.
  TextPos ReplaceRange(TextPos from, TextPos to, const QString& text);
  QString TextBetween(TextPos from, TextPos to) const;
  TextPos EndOf(TextPos start, const QString& text) const;
  void Edit(EditKind kind, TextPos from, TextPos to, const QString& text);
  void DeleteSelection();
  void DeleteBack();
  void DeleteForward();
  void ResetHistory();
  TextPos Moved(TextPos from, Move move);
  TextPos RowMove(TextPos from, int rows);
  TextPos HitTest(QPoint point);
  int RowInLine(TextPos pos);
  void ContentChanged();

  void UpdateScrollBars();
  void SetTop(HeightMap::Position top);
  void EnsureCaretVisible();
  void RestartBlink();
  QRect CaretRect();

  LineStore blocks_;
  HeightMap heights_;
  TextPos caret_;
  TextPos anchor_;
  qreal desiredX_ = -1;  // the caret's x kept over Up and Down moves
  HeightMap::Position top_;

  std::unordered_map<std::size_t, CachedLayout> layouts_;
  std::list<std::size_t> ages_;  // most recently used first

  std::vector<EditRecord> undo_;
  std::vector<EditRecord> redo_;

  int rowHeight_ = 1;
  int margin_ = 4;
  qreal averageCharWidth_ = 1;
  int wrapWidth_ = 1;
  bool syncingScrollBar_ = false;
  bool heightsChanged_ = false;
  bool selecting_ = false;
  bool caretShown_ = true;
  QBasicTimer blink_;
};

}  // namespace ui
