#include "ui/win32_controls.h"

#include <commdlg.h>
#include <richedit.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/backend.h"
#include "ui/error.h"
#include "ui/line_store.h"
#include "ui/win32_handles.h"

namespace ui::win32 {

namespace {

// Creates the child window of a control at its place, with the form's or its
// own font. Every control clips its siblings, so that where two overlap the
// one above (the one created later) is drawn whole.
WindowHandle CreateChild(const Placement& place, DWORD exStyle, const wchar_t* windowClass, const std::wstring& text,
                         DWORD style) {
  HWND window = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                                place.pixels.left, place.pixels.top, place.pixels.width, place.pixels.height,
                                place.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)),
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    throw Error("Cannot create the control window of class " + Narrow(windowClass) + " (error " +
                std::to_string(GetLastError()) + ")");
  }
  WindowHandle owned(window);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(place.font), FALSE);
  // Above every control created before it.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return owned;
}

class NativeButton : public Button, public Peer {
 public:
  NativeButton(const ControlSpec& spec, int tabOrder, Backend& app, const Placement& place)
      : Button(spec, tabOrder, app),
        window_(CreateChild(place, 0, L"BUTTON", Wide(spec.text), WS_TABSTOP | BS_PUSHBUTTON)) {}

  HWND Handle() const override { return window_.get(); }
  void Notify(WORD code) noexcept override {
    if (code == BN_CLICKED) Fire();
  }

 private:
  WindowHandle window_;
};

// The items are kept in the box's order by ListBox itself (Add, AddItems), so
// the control's own sorting (LBS_SORT) stays off. The box keeps the height
// the layout gives it rather than a whole number of rows.
class NativeListBox : public ListBox, public Peer {
 public:
  NativeListBox(const ControlSpec& spec, int tabOrder, std::locale locale, const Placement& place)
      : ListBox(spec, tabOrder, std::move(locale)),
        window_(CreateChild(place, WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                            WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT)) {}

  HWND Handle() const override { return window_.get(); }

  void Clear() override { Send(LB_RESETCONTENT); }
  int Count() const override { return static_cast<int>(Send(LB_GETCOUNT)); }
  // A single-selection box's current selection is its selected item.
  int ItemIndex() const override { return static_cast<int>(Send(LB_GETCURSEL)); }
  void SetItemIndex(int index) override { Send(LB_SETCURSEL, index >= 0 && index < Count() ? index : -1); }

  std::vector<std::string> Items() const override {
    std::vector<std::string> items;
    const int count = Count();
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) items.push_back(ItemAt(i));
    return items;
  }

 protected:
  std::string ItemAt(int index) const override {
    std::wstring text(static_cast<std::size_t>(Send(LB_GETTEXTLEN, index)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(Send(LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
    return Narrow(text);
  }

  void InsertAt(int index, std::string_view text) override {
    std::wstring item = Wide(text);
    if (Send(LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(item.c_str())) < 0) {
      throw Error("The list box " + Name() + " cannot hold another item");
    }
  }

  void ReplaceSorted(std::vector<std::string> sorted, int selected) override {
    std::vector<std::wstring> items;
    items.reserve(sorted.size());
    std::size_t characters = 0;
    for (const auto& text : sorted) {
      items.push_back(Wide(text));
      characters += items.back().size() + 1;
    }
    sorted = {};
    // One repaint for the whole list.
    SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    Send(LB_RESETCONTENT);
    Send(LB_INITSTORAGE, static_cast<WPARAM>(items.size()), static_cast<LPARAM>(characters * sizeof(wchar_t)));
    bool full = false;
    for (const auto& item : items) {
      if (Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())) < 0) {
        full = true;
        break;
      }
    }
    if (!full) Send(LB_SETCURSEL, selected);
    SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Handle(), nullptr, TRUE);
    if (full) throw Error("The list box " + Name() + " cannot hold " + std::to_string(items.size()) + " items");
  }

 private:
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) const { return SendMessageW(window_.get(), message, w, l); }

  WindowHandle window_;
};

// The message panel: a rich-edit control in plain-text mode, whose text has
// no practical limit and which lays out long texts lazily. Its lines are
// also kept in a LineStore, so that reading them back (every SAVETOFILE, every
// line count) costs no conversion of the whole text; the store is read again
// from the control only after the user has changed the text. Every line the
// program puts in ends with a line break, as the platform's memo ends its
// lines, so the control's text ends with the empty line where the next one
// will go.
class NativeMemo : public Memo, public Peer {
 public:
  NativeMemo(const ControlSpec& spec, int tabOrder, const Placement& place)
      : Memo(spec, tabOrder),
        window_(CreateChild(place, WS_EX_CLIENTEDGE, kPanelClass, L"",
                            WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
                                ES_NOHIDESEL | ES_DISABLENOSCROLL)) {
    // Plain text: what the user pastes keeps no formatting.
    Send(EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE);
    Send(EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // Word wrap at the control's width.
    Send(EM_SETTARGETDEVICE, 0, 0);
    Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  }

  HWND Handle() const override { return window_.get(); }

  void Notify(WORD code) noexcept override {
    if (code == EN_CHANGE && !writing_) stale_ = true;
  }

  int LineCount() const override { return static_cast<int>(Fresh().Count()); }

  std::vector<std::string> Lines() const override {
    const LineStore& lines = Fresh();
    std::vector<std::string> out;
    out.reserve(lines.Count());
    lines.ForEach(0, lines.Count(), [&out](std::string_view line) { out.emplace_back(line); });
    return out;
  }

 protected:
  // Lines put in by the program are not undone by the user's undo; the caret
  // follows appended lines and the panel shows them.
  void AppendStore(LineStore&& lines) override {
    if (lines.Empty()) return;
    Fresh();
    std::string text = endsWithBreak_ ? std::string() : std::string("\r\n");
    lines.AppendText(text, "\r\n", 0, lines.Count());
    Writing writing(*this);
    const LONG end = static_cast<LONG>(Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&kInternalLength), 0));
    if (end == 0) {
      // Into an empty panel (the usual case of a large result) the text goes
      // as a whole, which the control takes in faster than an insertion.
      Put(text, ST_DEFAULT);
      const LONG length = static_cast<LONG>(Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&kInternalLength), 0));
      CHARRANGE atEnd{length, length};
      Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&atEnd));
    } else {
      CHARRANGE atEnd{end, end};
      Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&atEnd));
      Put(text, ST_SELECTION);
    }
    Send(EM_SCROLLCARET);
    cache_.Splice(std::move(lines));
    endsWithBreak_ = true;
  }

  void ReplaceStore(LineStore&& lines) override {
    std::string text;
    lines.AppendText(text, "\r\n", 0, lines.Count());
    Writing writing(*this);
    Put(text, ST_DEFAULT);
    cache_ = std::move(lines);
    lines.Clear();
    endsWithBreak_ = true;
    stale_ = false;
  }

  void AppendText(std::string& out, std::size_t first, std::size_t count) const override {
    Fresh().AppendText(out, "\r\n", first, count);
  }

  std::string LineAt(int index) const override { return std::string(Fresh().Line(static_cast<std::size_t>(index))); }

 private:
  // Marks the program's own changes, whose change notifications do not make
  // the store stale.
  struct Writing {
    explicit Writing(NativeMemo& memo) : memo(memo) { memo.writing_ = true; }
    ~Writing() { memo.writing_ = false; }
    NativeMemo& memo;
  };

  // The length of the text as the control counts it (a line break is one
  // character), for placing the caret.
  static constexpr GETTEXTLENGTHEX kInternalLength{GTL_NUMCHARS | GTL_PRECISE, 1200};

  // The lines of the control's text, read again when the user has changed it.
  const LineStore& Fresh() const {
    if (!stale_) return cache_;
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE | GTL_USECRLF, 1200};
    const auto size = static_cast<std::size_t>(Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0));
    std::wstring text(size + 1, L'\0');
    GETTEXTEX get{};
    get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    get.flags = GT_USECRLF;
    get.codepage = 1200;
    text.resize(static_cast<std::size_t>(Send(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                              reinterpret_cast<LPARAM>(text.data()))));
    cache_.Clear();
    endsWithBreak_ = text.empty() || text.back() == L'\n' || text.back() == L'\r';
    // A break at the very end closes the last line and opens none.
    std::wstring_view body(text);
    if (body.ends_with(L"\r\n")) {
      body.remove_suffix(2);
    } else if (body.ends_with(L'\r') || body.ends_with(L'\n')) {
      body.remove_suffix(1);
    }
    if (!text.empty()) cache_.Add(Narrow(body));
    stale_ = false;
    return cache_;
  }

  // Puts `text` in place of the selection (ST_SELECTION) or of everything
  // (ST_DEFAULT), in one update that the user's undo does not revert. The
  // control draws once, afterwards: drawing while it takes in a long text
  // costs time for every line.
  void Put(const std::string& text, DWORD where) {
    std::wstring wide = Wide(text);
    SETTEXTEX set{where, 1200};
    Send(WM_SETREDRAW, FALSE);
    Send(EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(wide.c_str()));
    Send(WM_SETREDRAW, TRUE);
    InvalidateRect(window_.get(), nullptr, TRUE);
  }

  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) const { return SendMessageW(window_.get(), message, w, l); }

  WindowHandle window_;
  mutable LineStore cache_;
  mutable bool stale_ = false;
  mutable bool endsWithBreak_ = true;
  bool writing_ = false;
};

class NativeEdit : public Edit, public Peer {
 public:
  NativeEdit(const ControlSpec& spec, int tabOrder, const Placement& place)
      : Edit(spec, tabOrder),
        window_(CreateChild(place, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL)) {
    // The box holds whatever the user types or pastes: no 32,767 limit.
    SendMessageW(window_.get(), EM_SETLIMITTEXT, 0, 0);
    SetText(spec.text);
  }

  HWND Handle() const override { return window_.get(); }

  std::string Text() const override { return Narrow(WindowText(window_.get())); }

  // A text put in by the program shows from its start, with the caret before
  // the first character.
  void SetText(std::string_view text) override {
    SetWindowTextW(window_.get(), Wide(text).c_str());
    SendMessageW(window_.get(), EM_SETSEL, 0, 0);
  }

 private:
  WindowHandle window_;
};

class NativeOpenDialog : public OpenDialog {
 public:
  NativeOpenDialog(std::string_view name, Backend& app, HWND owner) : OpenDialog(name), app_(app), owner_(owner) {}

  bool Execute() override {
    // The platform's defaults: no title, no initial folder, no filter.
    std::wstring path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner_;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    const bool chosen = GetOpenFileNameW(&dialog) != FALSE;
    if (!chosen) {
      if (DWORD error = CommDlgExtendedError(); error != 0) {
        throw Error("The open-file dialog failed (error " + std::to_string(error) + ")");
      }
    }
    std::optional<std::string> answer;
    if (chosen) answer = Narrow(path.c_str());
    if (ActionObserver* observer = app_.Observer()) observer->DialogAnswered(*this, answer);
    if (!answer) return false;
    SetFileName(std::move(*answer));
    return true;
  }

 private:
  Backend& app_;
  HWND owner_;
};

}  // namespace

std::unique_ptr<Button> MakeButton(const ControlSpec& spec, int tabOrder, Backend& app, const Placement& place) {
  return std::make_unique<NativeButton>(spec, tabOrder, app, place);
}

std::unique_ptr<ListBox> MakeListBox(const ControlSpec& spec, int tabOrder, std::locale locale,
                                     const Placement& place) {
  return std::make_unique<NativeListBox>(spec, tabOrder, std::move(locale), place);
}

std::unique_ptr<Memo> MakeMemo(const ControlSpec& spec, int tabOrder, const Placement& place) {
  return std::make_unique<NativeMemo>(spec, tabOrder, place);
}

std::unique_ptr<Edit> MakeEdit(const ControlSpec& spec, int tabOrder, const Placement& place) {
  return std::make_unique<NativeEdit>(spec, tabOrder, place);
}

std::unique_ptr<OpenDialog> MakeOpenDialog(std::string_view name, Backend& app, HWND owner) {
  return std::make_unique<NativeOpenDialog>(name, app, owner);
}

}  // namespace ui::win32
