/*
 * A memo editor drawn on a scroll area: the text lives in blocks_ as UTF-8 lines, and heights_
 * holds one wrapped-row count per block, first estimated and replaced by the measured count
 * whenever LayoutOf lays a line out. A bounded cache of QTextLayouts, ordered by last use in
 * ages_, spares laying out the same lines again. top_ (a line plus a row inside it) drives
 * painting, caret placement and the vertical scroll bar, which counts wrapped rows. Keys, mouse
 * and input method become caret moves through Moved and edits through Edit and ReplaceRange, which
 * keep undo and redo records. blocks_ always ends with an empty block, and every content change
 * ends in ContentChanged, which updates the scroll bars before bringing the caret into view.
 */
#include "ui/qt_panel_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ui {

namespace {

// Layouts kept for lines laid out recently: a few screens' worth, so that
// scrolling back and forth and editing do not lay out the same lines again,
// while the memory stays bounded however long the text is.
constexpr std::size_t kMaxLayouts = 512;

}  // namespace

PanelView::PanelView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Both bars always show; the horizontal one never moves, since lines wrap.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  // The single empty block and its height of 1 keep blocks_ non-empty, so that Count() - 1 is a
  // valid index everywhere.
  blocks_.Add("");
  heights_.Append(1);
  UpdateMetrics();
  UpdateScrollBars();
}

PanelView::~PanelView() = default;

// --- Content put in by the program ---------------------------------------

std::size_t PanelView::LineCount() const {
  const std::size_t blocks = blocks_.Count();
  // A trailing empty block is the slot for the next line and does not count: ["a", "b", ""] has 2
  // lines. Once text is typed into it, as in ["a", "typed"], it counts.
  return blocks_.Line(blocks - 1).empty() ? blocks - 1 : blocks;
}

void PanelView::AppendLines(LineStore&& lines) {
  // Empty input changes nothing, not even the caret.
  if (lines.Empty()) return;
  std::size_t last = blocks_.Count() - 1;
  if (blocks_.Line(last).empty()) {
    // The empty block after the last line is where the new lines go.
    blocks_.PopBack();
    // Replaces one height entry with none, so heights_ keeps one entry per block.
    heights_.Replace(last, 1, 0, [](std::size_t) { return 1; });
  }
  const std::size_t first = blocks_.Count();
  // A fresh empty block after the new lines becomes the slot for the line after them.
  lines.Add("");  // the block where the next line goes
  blocks_.Splice(std::move(lines));
  // Only the added blocks get estimated; existing heights stay.
  blocks_.ForEach(first, blocks_.Count() - first, [this](std::string_view line) { heights_.Append(Estimate(line)); });
  // min(first, last) is always last: either the popped empty block's index, whose cached layout
  // would now belong to the first new line, or the old last line.
  ForgetLayoutsFrom(std::min(first, last));
  // Program-set content clears undo and redo; the caret then goes to the empty block after the
  // lines, which is where typing continues.
  ResetHistory();
  caret_ = anchor_ = {blocks_.Count() - 1, 0};
  desiredX_ = -1;
  ContentChanged();
}

void PanelView::SetLines(LineStore&& lines) {
  blocks_ = std::move(lines);
  // The moved-from store is cleared, so the caller is left with an empty store.
  lines.Clear();
  // Keeps the trailing empty block that the rest of the code relies on.
  blocks_.Add("");
  ForgetLayouts();
  EstimateAll();
  ResetHistory();
  caret_ = anchor_ = {};
  desiredX_ = -1;
  top_ = {};
  ContentChanged();
}

// --- Layout and measures ------------------------------------------------------

QString PanelView::BlockText(std::size_t line) const {
  std::string_view text = blocks_.Line(line);
  // Blocks are stored as UTF-8; columns everywhere are positions in this UTF-16 QString.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// At least 1, so the divisions in Estimate never divide by zero, even for a view narrower than its
// margins.
int PanelView::WrapWidth() const { return std::max(1, viewport()->width() - 2 * margin_); }

void PanelView::UpdateMetrics() {
  QFontMetricsF metrics(font());
  // Rows are a whole number of pixels and at least 1, since PageRows divides by this.
  rowHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
  averageCharWidth_ = std::max<qreal>(1, metrics.averageCharWidth());
  wrapWidth_ = WrapWidth();
}

std::int64_t PanelView::Estimate(std::string_view line) const {
  // A line no wider than the view at the font's average width is taken as
  // one row without looking at it; a longer one by its characters.
  const qreal width = wrapWidth_;
  // The byte count is never less than the character count, so a line that passes this check surely
  // fits. With 7-pixel characters and a 700-pixel wrap width, a 100-byte line takes one row.
  if (static_cast<qreal>(line.size()) * averageCharWidth_ <= width) return 1;
  std::size_t chars = 0;
  // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx).
  for (char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // For example, 150 characters at 7 pixels in a 700-pixel width need ceil(1050 / 700) = 2 rows.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(static_cast<qreal>(chars) * averageCharWidth_ / width)));
}

void PanelView::EstimateAll() {
  heights_.Clear();
  // Goes through every block, so this costs one pass over the whole text; it runs when the wrap
  // width or the font changes.
  blocks_.ForEach(0, blocks_.Count(), [this](std::string_view line) { heights_.Append(Estimate(line)); });
}

QTextLayout& PanelView::LayoutOf(std::size_t line) {
  if (auto found = layouts_.find(line); found != layouts_.end()) {
    // A cache hit moves its entry to the front of ages_, the most recently used end; splice keeps
    // the stored iterator valid.
    ages_.splice(ages_.begin(), ages_, found->second.age);
    return *found->second.layout;
  }
  auto layout = std::make_unique<QTextLayout>(BlockText(line), font());
  QTextOption option;
  // A word longer than a row still breaks, anywhere in it.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  int rows = 0;
  for (;;) {
    QTextLine row = layout->createLine();
    if (!row.isValid()) break;
    row.setLineWidth(wrapWidth_);
    // Rows are placed exactly rowHeight_ apart, which painting and hit testing assume when they
    // step through rows.
    row.setPosition(QPointF(0, static_cast<qreal>(rows) * rowHeight_));
    ++rows;
  }
  layout->endLayout();
  // Any line, even an empty one, takes at least one row.
  rows = std::max(rows, 1);
  if (!heights_.Measured(line) || heights_.Rows(line) != rows) {
    // Only a changed count flags the heights; the next paint then resizes the scroll bar.
    if (heights_.Rows(line) != rows) heightsChanged_ = true;
    heights_.SetMeasured(line, rows);
  }
  // The new entry goes to the front, so the eviction below never removes it, and the reference
  // returned stays valid.
  ages_.push_front(line);
  QTextLayout& result = *layout;
  layouts_.emplace(line, CachedLayout{std::move(layout), ages_.begin()});
  // Evicts from the least recently used end until at most kMaxLayouts layouts remain.
  while (layouts_.size() > kMaxLayouts) {
    layouts_.erase(ages_.back());
    ages_.pop_back();
  }
  return result;
}

void PanelView::ForgetLayoutsFrom(std::size_t line) {
  // Used when the lines from here on have shifted or changed, so their cached layouts no longer
  // match their indices.
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    if (it->first >= line) {
      ages_.erase(it->second.age);
      it = layouts_.erase(it);
    } else {
      ++it;
    }
  }
}

void PanelView::ForgetLayouts() {
  layouts_.clear();
  ages_.clear();
}

// Lays the line out, so its measured row count also replaces the estimate in heights_.
int PanelView::RowsOf(std::size_t line) { return std::max(1, LayoutOf(line).lineCount()); }

// With a 300-pixel viewport, a margin of 4 and 16-pixel rows, (300 - 4) / 16 gives 18 rows; the
// result is at least 1.
int PanelView::PageRows() const { return std::max(1, (viewport()->height() - margin_) / rowHeight_); }

std::size_t PanelView::MemoryUsage() const { return blocks_.MemoryUsage() + heights_.MemoryUsage(); }

// --- Scrolling ----------------------------------------------------------------

void PanelView::UpdateScrollBars() {
  // Pulls top_ back onto an existing line and row after lines or rows have gone.
  if (top_.line >= blocks_.Count()) top_ = {blocks_.Count() - 1, 0};
  top_.rowInLine = std::clamp<std::int64_t>(top_.rowInLine, 0, heights_.Rows(top_.line) - 1);
  const std::int64_t page = PageRows();
  // QScrollBar takes int values, so the range is capped at INT_MAX. With 1,000,001 rows and an
  // 18-row page the maximum is 999,983.
  const std::int64_t maximum = std::min<std::int64_t>(std::max<std::int64_t>(0, heights_.TotalRows() - page), INT_MAX);
  std::int64_t value = heights_.RowOf(top_.line) + top_.rowInLine;
  // A top beyond the maximum, for example after the view grew or the text shrank, moves up so that
  // the last page is full.
  if (value > maximum) {
    top_ = heights_.At(maximum);
    value = maximum;
  }
  // setRange and setValue can make Qt call scrollContentsBy; the flag stops that call from
  // recomputing top_ while it is being set here.
  syncingScrollBar_ = true;
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, static_cast<int>(maximum));
  bar->setPageStep(static_cast<int>(page));
  bar->setSingleStep(1);
  bar->setValue(static_cast<int>(value));
  // Lines wrap at the view's width, so nothing lies beside it.
  horizontalScrollBar()->setRange(0, 0);
  syncingScrollBar_ = false;
}

void PanelView::scrollContentsBy(int, int) {
  if (syncingScrollBar_) return;
  // The bar's value is a row index over the whole text; At maps it back to a line and a row inside
  // it.
  top_ = heights_.At(verticalScrollBar()->value());
  viewport()->update();
}

void PanelView::SetTop(HeightMap::Position top) {
  top_ = top;
  UpdateScrollBars();
  viewport()->update();
}

// Lays the caret's line out to find the wrapped row holding the column.
int PanelView::RowInLine(TextPos pos) { return LayoutOf(pos.line).lineForTextPosition(pos.column).lineNumber(); }

void PanelView::EnsureCaretVisible() {
  const std::int64_t page = PageRows();
  const std::int64_t caretRow = std::max(0, RowInLine(caret_));
  // A caret above the top becomes the first row shown.
  if (caret_.line < top_.line || (caret_.line == top_.line && caretRow < top_.rowInLine)) {
    SetTop({caret_.line, caretRow});
    return;
  }
  // Counts rows from the top of the view; it starts negative by the rows of the top line already
  // scrolled off.
  std::int64_t rows = -top_.rowInLine;
  std::size_t line = top_.line;
  while (line < caret_.line && rows < page) rows += RowsOf(line++);
  // The caret lies within the page, so nothing scrolls.
  if (line == caret_.line && rows + caretRow < page) return;
  // The caret's row becomes the last one shown: walk back a page from it,
  // laying out the lines on the way, so that it lands exactly there.
  HeightMap::Position top{caret_.line, caretRow};
  std::int64_t back = page - 1;
  while (back > 0) {
    if (top.rowInLine >= back) {
      top.rowInLine -= back;
      break;
    }
    back -= top.rowInLine + 1;
    if (top.line == 0) {
      top.rowInLine = 0;
      break;
    }
    --top.line;
    top.rowInLine = RowsOf(top.line) - 1;
  }
  SetTop(top);
}

void PanelView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Only a new wrap width invalidates layouts and estimates; a change of height alone needs just
  // the scroll bars.
  if (WrapWidth() != wrapWidth_) {
    wrapWidth_ = WrapWidth();
    ForgetLayouts();
    EstimateAll();
  }
  UpdateScrollBars();
}

bool PanelView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      // A new font changes the row height and every line's wrapping, so metrics, layouts and
      // estimates are all rebuilt.
      UpdateMetrics();
      ForgetLayouts();
      EstimateAll();
      UpdateScrollBars();
      viewport()->update();
      break;
    case QEvent::KeyPress: {
      // Tab is typed into the text, as in a plain text editor, instead of
      // moving the focus.
      auto* key = static_cast<QKeyEvent*>(event);
      // Handled here because QWidget::event would otherwise use Tab to move the focus before
      // keyPressEvent saw it; Ctrl+Tab and Alt+Tab are left to the default.
      if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        keyPressEvent(key);
        return true;
      }
      break;
    }
    case QEvent::ShortcutOverride: {
      // Editing keys belong to the text, not to a shortcut of the window.
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      const bool typed = !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier);
      if (typed || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
          key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
          key->matches(QKeySequence::SelectAll) || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        // Accepting the override makes Qt deliver the key to this widget as a key press instead of
        // firing a window shortcut.
        event->accept();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QAbstractScrollArea::event(event);
}

// --- Painting -------------------------------------------------------------------

void PanelView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // The selection runs from the smaller to the larger of caret and anchor, whichever way it was
  // made.
  const TextPos from = std::min(caret_, anchor_);
  const TextPos to = std::max(caret_, anchor_);
  // The caret is drawn only in the shown half of its blink and only while the view has the focus.
  const bool drawCaret = caretShown_ && hasFocus();
  const int height = viewport()->height();
  // The top line's estimate may have given it more rows than it takes.
  top_.rowInLine = std::min<std::int64_t>(top_.rowInLine, RowsOf(top_.line) - 1);
  // Starts above the margin by the rows of the top line scrolled off, so the top row lands at the
  // margin.
  qreal y = margin_ - static_cast<qreal>(top_.rowInLine) * rowHeight_;
  // Only lines that reach into the viewport are laid out and drawn.
  for (std::size_t line = top_.line; line < blocks_.Count() && y < height; ++line) {
    QTextLayout& layout = LayoutOf(line);
    QList<QTextLayout::FormatRange> selection;
    if (from != to && line >= from.line && line <= to.line) {
      QTextLayout::FormatRange range;
      range.start = line == from.line ? from.column : 0;
      range.length = (line == to.line ? to.column : static_cast<int>(layout.text().size())) - range.start;
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      // A selection that starts at a line's very end gives that line nothing to highlight.
      if (range.length > 0) selection.push_back(range);
    }
    const QPointF at(margin_, y);
    layout.draw(&painter, at, selection);
    if (drawCaret && line == caret_.line) layout.drawCursor(&painter, at, caret_.column, 1);
    y += static_cast<qreal>(std::max(1, layout.lineCount())) * rowHeight_;
  }
  if (heightsChanged_) {
    // Lines laid out for this paint took another height than estimated:
    // the scroll bar follows; what is shown does not move.
    heightsChanged_ = false;
    // Runs after drawing, so the current paint uses top_ as it was.
    UpdateScrollBars();
  }
}

QRect PanelView::CaretRect() {
  // Returns an empty rectangle when the caret is above the view or more than a page below it.
  if (caret_.line < top_.line) return {};
  std::int64_t rows = -top_.rowInLine;
  // One row more than a page, so a caret in a partly shown bottom row still gets a rectangle.
  const std::int64_t page = PageRows() + 1;
  std::size_t line = top_.line;
  while (line < caret_.line && rows <= page) rows += RowsOf(line++);
  if (line != caret_.line) return {};
  QTextLayout& layout = LayoutOf(line);
  QTextLine row = layout.lineForTextPosition(caret_.column);
  if (!row.isValid()) return {};
  rows += row.lineNumber();
  const int x = margin_ + static_cast<int>(row.cursorToX(caret_.column));
  // A rectangle one pixel wide and one row high, in viewport coordinates.
  return QRect(x, margin_ + static_cast<int>(rows) * rowHeight_, 1, rowHeight_);
}

// --- Editing ----------------------------------------------------------------------

void PanelView::ResetHistory() {
  undo_.clear();
  redo_.clear();
}

TextPos PanelView::EndOf(TextPos start, const QString& text) const {
  const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
  if (lastBreak < 0) return {start.line, start.column + static_cast<int>(text.size())};
  return {start.line + static_cast<std::size_t>(text.count(QLatin1Char('\n'))),
          static_cast<int>(text.size() - lastBreak - 1)};
}

QString PanelView::TextBetween(TextPos from, TextPos to) const {
  // Lines are joined with a single LF and nothing follows the last one.
  if (from.line == to.line) return BlockText(from.line).mid(from.column, to.column - from.column);
  QString text = BlockText(from.line).mid(from.column);
  // Adds the whole lines strictly between from and to.
  blocks_.ForEach(from.line + 1, to.line - from.line - 1, [&text](std::string_view line) {
    text += QLatin1Char('\n');
    text += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  });
  text += QLatin1Char('\n');
  text += BlockText(to.line).left(to.column);
  return text;
}

TextPos PanelView::ReplaceRange(TextPos from, TextPos to, const QString& text) {
  const TextPos end = EndOf(from, text);
  // split always gives at least one part, so front() and back() are valid even for empty text.
  QStringList parts = text.split(QLatin1Char('\n'));
  parts.front().prepend(BlockText(from.line).left(from.column));
  parts.back().append(BlockText(to.line).mid(to.column));
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(parts.size()));
  for (const QString& part : parts) lines.push_back(part.toStdString());
  const std::size_t count = to.line - from.line + 1;
  blocks_.Replace(from.line, count, lines);
  // The new blocks' heights are estimates; they get measured when laid out.
  heights_.Replace(from.line, count, lines.size(), [&](std::size_t i) { return Estimate(lines[i]); });
  // When one line stays one line, no index shifts, so only that line's layout goes; otherwise
  // every layout from from.line on is dropped.
  if (count == 1 && lines.size() == 1) {
    if (auto found = layouts_.find(from.line); found != layouts_.end()) {
      ages_.erase(found->second.age);
      layouts_.erase(found);
    }
  } else {
    ForgetLayoutsFrom(from.line);
  }
  return end;
}

void PanelView::Edit(EditKind kind, TextPos from, TextPos to, const QString& text) {
  const QString removed = TextBetween(from, to);
  // An edit that neither removes nor inserts anything leaves no undo step.
  if (removed.isEmpty() && text.isEmpty()) return;
  // An edit that adds or removes a line break never merges, and is stored as Other below so that
  // later edits do not merge into it either.
  const bool breaks = removed.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\n'));
  bool merged = false;
  if (!undo_.empty() && undo_.back().kind == kind && !breaks) {
    // Runs of typing and of deleting undo as one, as long as they go on
    // where the last step ended and stay within a line.
    EditRecord& last = undo_.back();
    // Typing continues where the last typing ended: "a" typed at 0:0 ends at 0:1, so "b" typed at
    // 0:1 turns the step into "ab".
    if (kind == EditKind::Typing && removed.isEmpty() && EndOf(last.start, last.inserted) == from) {
      last.inserted += text;
      merged = true;
    } else if (kind == EditKind::DeleteBack && text.isEmpty() && to == last.start) {
      last.removed.prepend(removed);
      last.start = from;
      merged = true;
    } else if (kind == EditKind::DeleteForward && text.isEmpty() && from == last.start) {
      last.removed.append(removed);
      merged = true;
    }
  }
  if (!merged) undo_.push_back({breaks ? EditKind::Other : kind, from, removed, text, caret_, anchor_});
  // A new edit makes redone steps unreachable.
  redo_.clear();
  caret_ = anchor_ = ReplaceRange(from, to, text);
  desiredX_ = -1;
  ContentChanged();
}

void PanelView::ContentChanged() {
  // The scroll bars come first, so top_ is clamped against the new heights before the caret is
  // brought into view.
  UpdateScrollBars();
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
}

void PanelView::InsertText(const QString& text) {
  QString normalized = text;
  // CR LF is turned into a single break before lone CRs are, so it does not become two.
  normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Line and paragraph separators would show as breaks without being ones.
  normalized.replace(QChar::LineSeparator, QLatin1Char('\n'));
  normalized.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  // Typing means no selection, no break, and at most two UTF-16 units, which holds a surrogate
  // pair; pastes and replaced selections are Other and never merge.
  const bool typing = !HasSelection() && normalized.size() <= 2 && !normalized.contains(QLatin1Char('\n'));
  Edit(typing ? EditKind::Typing : EditKind::Other, std::min(caret_, anchor_), std::max(caret_, anchor_), normalized);
}

void PanelView::DeleteSelection() {
  if (HasSelection()) Edit(EditKind::Other, std::min(caret_, anchor_), std::max(caret_, anchor_), QString());
}

void PanelView::DeleteBack() {
  if (HasSelection()) return DeleteSelection();
  TextPos from = caret_;
  // Within a line it removes one character; at column 0 it joins the line to the one before it by
  // removing the break; at the very start it does nothing.
  if (from.column > 0) {
    const QString text = BlockText(from.line);
    --from.column;
    // After the step the column points at a low surrogate; if a high surrogate precedes it, the
    // whole pair goes.
    if (from.column > 0 && text.at(from.column).isLowSurrogate() && text.at(from.column - 1).isHighSurrogate())
      --from.column;
  } else if (from.line > 0) {
    --from.line;
    from.column = static_cast<int>(BlockText(from.line).size());
  } else {
    return;
  }
  Edit(EditKind::DeleteBack, from, caret_, QString());
}

void PanelView::DeleteForward() {
  if (HasSelection()) return DeleteSelection();
  TextPos to = caret_;
  const int length = static_cast<int>(BlockText(to.line).size());
  if (to.column < length) {
    // The layout's next cursor position, so a character made of a surrogate pair is deleted whole.
    to.column = LayoutOf(to.line).nextCursorPosition(to.column);
  } else if (to.line + 1 < blocks_.Count()) {
    // At a line's end the break goes, joining the next line onto this one.
    to = {to.line + 1, 0};
  } else {
    return;
  }
  Edit(EditKind::DeleteForward, caret_, to, QString());
}

QString PanelView::SelectedText() const {
  return TextBetween(std::min(caret_, anchor_), std::max(caret_, anchor_));
}

void PanelView::Copy() const {
  // Copies only a selection; lines in the copied text are separated by LF.
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void PanelView::Cut() {
  if (!HasSelection()) return;
  // Copied before deleting, since deleting clears the selection.
  Copy();
  DeleteSelection();
}

void PanelView::Paste() {
  const QString text = QGuiApplication::clipboard()->text();
  // Goes through InsertText, so pasted CR LF and CR become line breaks.
  if (!text.isEmpty()) InsertText(text);
}

void PanelView::Undo() {
  if (undo_.empty()) return;
  EditRecord record = std::move(undo_.back());
  undo_.pop_back();
  // The inserted text now spans from start to EndOf(start, inserted); putting the removed text
  // back there restores the text before the edit.
  ReplaceRange(record.start, EndOf(record.start, record.inserted), record.removed);
  caret_ = record.caretBefore;
  anchor_ = record.anchorBefore;
  redo_.push_back(std::move(record));
  desiredX_ = -1;
  ContentChanged();
}

void PanelView::Redo() {
  if (redo_.empty()) return;
  EditRecord record = std::move(redo_.back());
  redo_.pop_back();
  // The reverse of Undo: the removed text is back in place and is replaced by the inserted text
  // again, with the caret after it.
  caret_ = anchor_ = ReplaceRange(record.start, EndOf(record.start, record.removed), record.inserted);
  undo_.push_back(std::move(record));
  desiredX_ = -1;
  ContentChanged();
}

void PanelView::SelectAll() {
  anchor_ = {};
  const std::size_t last = blocks_.Count() - 1;
  // The caret goes to the end of the last block, the trailing empty one included.
  caret_ = {last, static_cast<int>(BlockText(last).size())};
  EnsureCaretVisible();
  viewport()->update();
}

void PanelView::SetCaret(TextPos pos, bool select) {
  // Clamps line and column, so any position can be passed in.
  pos.line = std::min(pos.line, blocks_.Count() - 1);
  pos.column = std::clamp(pos.column, 0, static_cast<int>(BlockText(pos.line).size()));
  caret_ = pos;
  // Without select the anchor follows the caret, leaving no selection.
  if (!select) anchor_ = pos;
  desiredX_ = -1;
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
  // Where the system has a selection clipboard, every selection made by moving the caret is also
  // placed there.
  if (select && HasSelection() && QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(SelectedText(), QClipboard::Selection);
}

// --- Caret moves ------------------------------------------------------------------

TextPos PanelView::RowMove(TextPos from, int rows) {
  QTextLayout& start = LayoutOf(from.line);
  QTextLine row = start.lineForTextPosition(from.column);
  // desiredX_ is the x where a run of vertical moves began, so moving through short rows does not
  // lose the column.
  if (desiredX_ < 0) desiredX_ = row.cursorToX(from.column);
  std::int64_t target = row.lineNumber() + static_cast<std::int64_t>(rows);
  std::size_t line = from.line;
  while (target < 0) {
    // Up from the first row leaves the caret where it is, while a larger move up goes to the start
    // of the text.
    if (line == 0) return rows == -1 ? from : TextPos{0, 0};
    --line;
    target += RowsOf(line);
  }
  while (target >= RowsOf(line)) {
    if (line + 1 == blocks_.Count()) {
      // Down from the last row leaves the caret; a page down past the end goes to the end of the
      // last line.
      if (rows == 1) return from;
      return {line, static_cast<int>(LayoutOf(line).text().size())};
    }
    target -= RowsOf(line);
    ++line;
  }
  QTextLine destination = LayoutOf(line).lineAt(static_cast<int>(target));
  // xToCursor picks the column of the target row nearest to the kept x.
  return {line, destination.xToCursor(desiredX_)};
}

TextPos PanelView::Moved(TextPos from, Move move) {
  // Only computes a position; nothing changes apart from lines being laid out.
  const auto length = [this](std::size_t line) { return static_cast<int>(LayoutOf(line).text().size()); };
  switch (move) {
    case Move::NextChar:
      if (from.column < length(from.line)) return {from.line, LayoutOf(from.line).nextCursorPosition(from.column)};
      // At a line's end a character move goes on to the start of the next line, and stays put at
      // the end of the text.
      return from.line + 1 < blocks_.Count() ? TextPos{from.line + 1, 0} : from;
    case Move::PreviousChar:
      if (from.column > 0) return {from.line, LayoutOf(from.line).previousCursorPosition(from.column)};
      return from.line > 0 ? TextPos{from.line - 1, length(from.line - 1)} : from;
    case Move::NextWord:
      if (from.column < length(from.line))
        return {from.line, LayoutOf(from.line).nextCursorPosition(from.column, QTextLayout::SkipWords)};
      return from.line + 1 < blocks_.Count() ? TextPos{from.line + 1, 0} : from;
    case Move::PreviousWord:
      if (from.column > 0)
        return {from.line, LayoutOf(from.line).previousCursorPosition(from.column, QTextLayout::SkipWords)};
      return from.line > 0 ? TextPos{from.line - 1, length(from.line - 1)} : from;
    case Move::Up:
      return RowMove(from, -1);
    case Move::Down:
      return RowMove(from, 1);
    case Move::PageUp:
      return RowMove(from, -PageRows());
    case Move::PageDown:
      return RowMove(from, PageRows());
    case Move::StartOfRow:
      return {from.line, LayoutOf(from.line).lineForTextPosition(from.column).textStart()};
    case Move::EndOfRow: {
      QTextLayout& layout = LayoutOf(from.line);
      QTextLine row = layout.lineForTextPosition(from.column);
      int end = row.textStart() + row.textLength();
      // A wrapped row ends before the space at which it wraps; the end of
      // the row is not the start of the next one.
      if (row.lineNumber() < layout.lineCount() - 1 && end > row.textStart() && layout.text().at(end - 1).isSpace())
        --end;
      // For "hello world" wrapped as "hello " and "world", row 0 spans 0..6 and ends in a space,
      // so the end is 5; 6 would show the caret at the start of row 1.
      return {from.line, end};
    }
    case Move::StartOfText:
      return {};
    case Move::EndOfText:
      return {blocks_.Count() - 1, length(blocks_.Count() - 1)};
  }
  return from;
}

TextPos PanelView::HitTest(QPoint point) {
  std::int64_t row = top_.rowInLine + static_cast<std::int64_t>(std::floor(static_cast<qreal>(point.y() - margin_) / rowHeight_));
  std::size_t line = top_.line;
  while (row < 0) {
    // A point above the first row gives the start of the text.
    if (line == 0) return {};
    --line;
    row += RowsOf(line);
  }
  while (row >= RowsOf(line)) {
    // A point below the last row gives the end of the text.
    if (line + 1 == blocks_.Count()) return Moved({line, 0}, Move::EndOfText);
    row -= RowsOf(line);
    ++line;
  }
  QTextLine hit = LayoutOf(line).lineAt(static_cast<int>(row));
  return {line, hit.xToCursor(point.x() - margin_)};
}

// --- Keys, mouse, focus ----------------------------------------------------------

void PanelView::keyPressEvent(QKeyEvent* event) {
  struct KeyMove {
    QKeySequence::StandardKey key;
    Move move;
    bool select;
  };
  // Platform-standard move keys; the Shift variants extend the selection.
  static const KeyMove kMoves[] = {
      {QKeySequence::MoveToNextChar, Move::NextChar, false},
      {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
      {QKeySequence::MoveToNextWord, Move::NextWord, false},
      {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
      {QKeySequence::MoveToPreviousLine, Move::Up, false},
      {QKeySequence::MoveToNextLine, Move::Down, false},
      {QKeySequence::MoveToStartOfLine, Move::StartOfRow, false},
      {QKeySequence::MoveToEndOfLine, Move::EndOfRow, false},
      {QKeySequence::MoveToStartOfDocument, Move::StartOfText, false},
      {QKeySequence::MoveToEndOfDocument, Move::EndOfText, false},
      {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
      {QKeySequence::MoveToNextPage, Move::PageDown, false},
      {QKeySequence::SelectNextChar, Move::NextChar, true},
      {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
      {QKeySequence::SelectNextWord, Move::NextWord, true},
      {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
      {QKeySequence::SelectPreviousLine, Move::Up, true},
      {QKeySequence::SelectNextLine, Move::Down, true},
      {QKeySequence::SelectStartOfLine, Move::StartOfRow, true},
      {QKeySequence::SelectEndOfLine, Move::EndOfRow, true},
      {QKeySequence::SelectStartOfDocument, Move::StartOfText, true},
      {QKeySequence::SelectEndOfDocument, Move::EndOfText, true},
      {QKeySequence::SelectPreviousPage, Move::PageUp, true},
      {QKeySequence::SelectNextPage, Move::PageDown, true},
  };
  using Action = void (*)(PanelView&);
  // These are checked before the moves, so Delete and Backspace are taken here first.
  static const std::pair<QKeySequence::StandardKey, Action> kActions[] = {
      {QKeySequence::Copy, [](PanelView& v) { v.Copy(); }},
      {QKeySequence::Cut, [](PanelView& v) { v.Cut(); }},
      {QKeySequence::Paste, [](PanelView& v) { v.Paste(); }},
      {QKeySequence::Undo, [](PanelView& v) { v.Undo(); }},
      {QKeySequence::Redo, [](PanelView& v) { v.Redo(); }},
      {QKeySequence::SelectAll, [](PanelView& v) { v.SelectAll(); }},
      {QKeySequence::Delete, [](PanelView& v) { v.DeleteForward(); }},
      {QKeySequence::Backspace, [](PanelView& v) { v.DeleteBack(); }},
      {QKeySequence::DeleteStartOfWord,
       [](PanelView& v) {
         // Without a selection, the anchor is set to the previous word's start, so DeleteSelection
         // removes from there to the caret as one Other edit.
         if (!v.HasSelection()) v.anchor_ = v.Moved(v.caret_, Move::PreviousWord);
         v.DeleteSelection();
       }},
      {QKeySequence::DeleteEndOfWord,
       [](PanelView& v) {
         if (!v.HasSelection()) v.anchor_ = v.Moved(v.caret_, Move::NextWord);
         v.DeleteSelection();
       }},
  };

  for (const auto& [key, action] : kActions) {
    if (event->matches(key)) {
      action(*this);
      event->accept();
      return;
    }
  }
  for (const KeyMove& entry : kMoves) {
    if (!event->matches(entry.key)) continue;
    const Move move = entry.move;
    TextPos to;
    // An arrow without Shift collapses a selection to its right or left edge instead of moving
    // past it.
    if (!entry.select && HasSelection() && (move == Move::NextChar || move == Move::PreviousChar)) {
      // An arrow without Shift leaves the selection at its edge.
      to = move == Move::NextChar ? std::max(caret_, anchor_) : std::min(caret_, anchor_);
    } else {
      to = Moved(caret_, move);
    }
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    // SetCaret resets desiredX_, so it is saved here and put back after vertical moves.
    const qreal x = desiredX_;
    if (move == Move::PageUp || move == Move::PageDown) {
      // The view turns a page with the caret.
      const std::int64_t topRow = heights_.RowOf(top_.line) + top_.rowInLine;
      // The view is scrolled first, so that EnsureCaretVisible inside SetCaret judges the caret
      // against the new top.
      SetTop(heights_.At(std::max<std::int64_t>(0, topRow + (move == Move::PageDown ? PageRows() : -PageRows()))));
    }
    SetCaret(to, entry.select);
    if (vertical) desiredX_ = x;
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Backspace && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Also with Shift, which the platform's key bindings may not list.
    DeleteBack();
    event->accept();
    return;
  }
  // Return and Enter insert an LF with any modifiers, Shift included.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // With or without Shift: a new line (never a separator inside the line).
    InsertText(QStringLiteral("\n"));
    event->accept();
    return;
  }
  const QString text = event->text();
  // Tab comes here from event(); Ctrl combinations are left to the base class.
  if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t')) &&
      !(event->modifiers() & Qt::ControlModifier)) {
    InsertText(text);
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void PanelView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // A left press places the caret; with Shift it extends the selection from the current anchor.
  SetCaret(HitTest(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
  selecting_ = true;
  event->accept();
}

void PanelView::mouseMoveEvent(QMouseEvent* event) {
  // Only a drag that began with a left press inside the view selects.
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  QPoint at = event->position().toPoint();
  // Dragging past the top or bottom edge scrolls a row at a time.
  if (at.y() < 0) {
    // The scroll bar action scrolls one row, which updates top_ through scrollContentsBy before
    // HitTest runs at the clamped point.
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    at.setY(0);
  } else if (at.y() >= viewport()->height()) {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    at.setY(viewport()->height() - 1);
  }
  SetCaret(HitTest(at), true);
  event->accept();
}

void PanelView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) selecting_ = false;
  event->accept();
}

// Selects the run of letters and digits around the point; outside such a run start equals end,
// which leaves only a caret.
void PanelView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const TextPos at = HitTest(event->position().toPoint());
  const QString text = BlockText(at.line);
  int start = at.column;
  int end = at.column;
  while (start > 0 && text.at(start - 1).isLetterOrNumber()) --start;
  while (end < text.size() && text.at(end).isLetterOrNumber()) ++end;
  // The first call sets caret and anchor at the word's start; the second extends to its end.
  SetCaret({at.line, start});
  SetCaret({at.line, end}, true);
  // Clears the drag flag, so a mouse move after the double click does not change the selection.
  selecting_ = false;
  event->accept();
}

void PanelView::contextMenuEvent(QContextMenuEvent* event) {
  // Built anew each time, so each entry is enabled by the state at the moment the menu opens; exec
  // blocks until the menu closes.
  QMenu menu(this);
  auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, auto run) {
    QAction* action = menu.addAction(text);
    QObject::connect(action, &QAction::triggered, this, run);
    action->setShortcut(QKeySequence(key));
    action->setEnabled(enabled);
  };
  // Read once, when the menu opens.
  const bool clipboardHasText = !QGuiApplication::clipboard()->text().isEmpty();
  add(QStringLiteral("&Undo"), QKeySequence::Undo, CanUndo(), [this] { Undo(); });
  add(QStringLiteral("&Redo"), QKeySequence::Redo, CanRedo(), [this] { Redo(); });
  menu.addSeparator();
  add(QStringLiteral("Cu&t"), QKeySequence::Cut, HasSelection(), [this] { Cut(); });
  add(QStringLiteral("&Copy"), QKeySequence::Copy, HasSelection(), [this] { Copy(); });
  add(QStringLiteral("&Paste"), QKeySequence::Paste, clipboardHasText, [this] { Paste(); });
  add(QStringLiteral("Delete"), QKeySequence::Delete, HasSelection(), [this] { DeleteSelection(); });
  menu.addSeparator();
  add(QStringLiteral("Select All"), QKeySequence::SelectAll, true, [this] { SelectAll(); });
  menu.exec(event->globalPos());
}

void PanelView::RestartBlink() {
  // The caret shows at once after each change and the blink starts over.
  caretShown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (flash > 0 && hasFocus()) {
    // Flips visibility every half flash time, for example every 500 ms when the flash time is 1000
    // ms; a flash time of 0 keeps the caret shown without blinking.
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

void PanelView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void PanelView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void PanelView::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) return QAbstractScrollArea::timerEvent(event);
  caretShown_ = !caretShown_;
  // Repaints only the caret's rectangle, widened by 2 pixels each way.
  viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
}

void PanelView::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is inserted, as if typed; preedit text is not shown.
  if (!event->commitString().isEmpty()) InsertText(event->commitString());
  event->accept();
}

QVariant PanelView::inputMethodQuery(Qt::InputMethodQuery query) const {
  // CaretRect lays lines out and fills the layout cache, which needs a non-const object.
  auto* self = const_cast<PanelView*>(this);  // laying out lines is caching, not a change
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return self->CaretRect();
    case Qt::ImSurroundingText:
      return BlockText(caret_.line);
    case Qt::ImCursorPosition:
      return caret_.column;
    case Qt::ImAnchorPosition:
      // An anchor on another line is reported at the caret, so within this line the input method
      // sees no selection.
      return anchor_.line == caret_.line ? anchor_.column : caret_.column;
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace ui
