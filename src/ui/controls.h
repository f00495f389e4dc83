// The controls of a form: push button, list box, memo and edit box, and the
// open-file dialog. Each is an abstract class implemented by a backend
// (Qt widgets or headless); a Form creates and owns them.
//
// Behaviour that does not depend on the backend (index checks, line
// splitting, the exception path of a click) lives here, so that both
// backends behave the same.
#pragma once

#include <functional>
#include <locale>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"

namespace ui {

class Backend;
class LineStore;
class StringList;

enum class ControlKind { Button, ListBox, Memo, Edit };

// One row of a form's layout table.
struct ControlSpec {
  std::string_view name{};
  ControlKind kind = ControlKind::Button;
  Rect bounds{};                   // design units
  std::string_view text{};         // caption of a button, initial text of an edit box
  const FontSpec* font = nullptr;  // a font of its own; nullptr: the form's font
};

class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  ControlKind Kind() const { return kind_; }
  // Position and size in design units, as the layout table gives them.
  const Rect& Bounds() const { return bounds_; }
  // 0 for the first control created on the form, then 1, 2, ...
  int TabOrder() const { return tabOrder_; }
  // The control's own font, or nothing when it uses the form's font.
  const std::optional<FontSpec>& OwnFont() const { return font_; }

 protected:
  Control(const ControlSpec& spec, int tabOrder);

 private:
  std::string name_;
  ControlKind kind_;
  Rect bounds_;
  int tabOrder_;
  std::optional<FontSpec> font_;
};

class Button : public Control {
 public:
  const std::string& Caption() const { return caption_; }

  // The handler run on every click; replaces the previous one. An empty
  // function makes clicks do nothing.
  void SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }

  // Clicks the button as the user would. The handler runs to its end; an
  // exception leaving it does not propagate but goes to the application's
  // exception handler (Backend::HandleException), as for a real click.
  virtual void Click();

 protected:
  Button(const ControlSpec& spec, int tabOrder, Backend& app);

  // Runs the handler under the application's exception handler. Backends call
  // it when the widget reports a click.
  void Fire();

 private:
  std::string caption_;
  std::function<void()> onClick_;
  Backend& app_;
};

// Orders list box items the way the platform's sorted list box does:
// case-insensitively (letters compared by their lower-case form) with the
// collation of `locale`; items that this finds equal (they differ only in
// case) are ordered by their bytes, so that the order is total and does not
// depend on the order of insertion. Returns <0, 0 or >0.
int CompareListItems(std::string_view a, std::string_view b, const std::locale& locale);

// The sort key of an item for CompareListItems: for any two items, comparing
// their keys (then their bytes when the keys are equal) gives the order that
// CompareListItems gives, so a large list is sorted with one key per item
// instead of a collation per comparison.
std::wstring ListItemSortKey(std::string_view item, const std::locale& locale);

// The user's locale (from the environment), or the classic "C" locale when
// the environment names none that is installed.
std::locale UserLocale();

// A sorted, single-selection list box: every item added is placed in
// alphabetical order, whatever order items are added in.
class ListBox : public Control {
 public:
  // Removes all items; no item is selected afterwards.
  virtual void Clear() = 0;
  // Inserts `text` at its sorted place and returns that index. The selected
  // item stays selected (its index moves when an item is inserted before it).
  int Add(std::string_view text);
  // Adds every element of `items` at its sorted place, as Add does one by
  // one, but sorts them once and puts the whole list into the box in one
  // update: O(n log n) for n items instead of one box update per item. The
  // selected item stays selected.
  void AddItems(std::vector<std::string> items);
  virtual int Count() const = 0;

  // The text of item `index`. Throws ListIndexError when `index` is outside
  // 0..Count()-1 (-1 is what ItemIndex() gives when nothing is selected).
  std::string Item(int index) const;

  // The index of the selected item, -1 when none is selected. Only the
  // selection counts: the row that merely has the keyboard focus (after
  // tabbing into the box, a click on its empty area or a Ctrl+click that
  // deselected the item) is not the item index.
  virtual int ItemIndex() const = 0;
  // Selects item `index`; an index outside 0..Count()-1 selects none.
  virtual void SetItemIndex(int index) = 0;

  // All items in their displayed order.
  virtual std::vector<std::string> Items() const = 0;

 protected:
  ListBox(const ControlSpec& spec, int tabOrder, std::locale locale)
      : Control(spec, tabOrder), locale_(std::move(locale)) {}

  // CompareListItems with the list box's locale.
  int Compare(std::string_view a, std::string_view b) const {
    return CompareListItems(a, b, locale_);
  }
  // `index` is in range.
  virtual std::string ItemAt(int index) const = 0;
  // Puts `text` at `index` (0..Count()); the selection moves with its item.
  virtual void InsertAt(int index, std::string_view text) = 0;
  // Replaces all items with `sorted`, already in the box's order, in one
  // update, and selects item `selected` (-1: none).
  virtual void ReplaceSorted(std::vector<std::string> sorted, int selected) = 0;

 private:
  std::locale locale_;
};

// A multi-line text panel with word wrap and both scroll bars, editable by the
// user. Its content is a list of lines; lines typed by the user count like
// any other. Every text put in is split at its line breaks (CR LF, lone CR,
// lone LF), so an appended text holding two CR LF pairs adds three lines.
class Memo : public Control {
 public:
  void Clear();
  // Appends `line` as one or more new last lines.
  void Append(std::string_view line);
  // Appends every element as in Append, in one update of the panel.
  void AppendLines(std::span<const std::string> lines);
  // Appends the lines of `lines` (each already one line) in one update,
  // taking them over without copying; `lines` is left empty. The bulk path
  // of large results.
  void Append(LineStore&& lines);
  // Replaces all lines with the lines of `lines`, in one update; `lines` is
  // left empty.
  void Assign(StringList&& lines);
  void Assign(LineStore&& lines);
  // Replaces all lines with the lines of `text` (see SplitText).
  void SetText(std::string_view text);

  virtual int LineCount() const = 0;
  // Throws ListIndexError when `index` is outside 0..LineCount()-1.
  std::string Line(int index) const;
  virtual std::vector<std::string> Lines() const = 0;
  // Every line followed by CR LF; an empty memo gives "".
  std::string Text() const;
  // Appends lines [first, first + count) to `out`, each followed by CR LF:
  // the text in pieces, for a large panel written out without holding its
  // whole text at once. The range must lie within 0..LineCount().
  void AppendTextOfLines(std::string& out, int first, int count) const;

 protected:
  using Control::Control;

  // Appends lines [first, first + count) to `out`, each followed by CR LF;
  // by default through LineAt.
  virtual void AppendText(std::string& out, std::size_t first, std::size_t count) const;

  // Adds `lines` after the last line / replaces all lines with them, in one
  // update; the store's lines are taken over and `lines` may be left empty.
  virtual void AppendStore(LineStore&& lines) = 0;
  virtual void ReplaceStore(LineStore&& lines) = 0;
  // `index` is in range.
  virtual std::string LineAt(int index) const = 0;
};

// A one-line edit box.
class Edit : public Control {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;

 protected:
  using Control::Control;
};

// The open-file dialog, a non-visual member of a form with the platform's
// defaults: no filter, no title, no initial folder.
class OpenDialog {
 public:
  virtual ~OpenDialog();
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  const std::string& Name() const { return name_; }

  // Shows the dialog and waits for the user. Returns true when a file was
  // chosen (FileName() then names it), false when the dialog was cancelled
  // (FileName() keeps its previous value).
  virtual bool Execute() = 0;

  // The file chosen last; "" before any choice.
  const std::string& FileName() const { return fileName_; }

 protected:
  explicit OpenDialog(std::string_view name) : name_(name) {}
  void SetFileName(std::string path) { fileName_ = std::move(path); }

 private:
  std::string name_;
  std::string fileName_;
};

}  // namespace ui
