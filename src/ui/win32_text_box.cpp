#include "ui/win32_text_box.h"

#include <string>
#include <vector>

namespace ui::win32 {

namespace {

// IDs of the dialog's items.
constexpr WORD kIconId = 100;
constexpr WORD kTextId = 101;

// An in-memory dialog template: a DLGTEMPLATE followed by its items, each
// DWORD-aligned, with the strings and class atoms the system reads.
class DialogTemplate {
 public:
  DialogTemplate(std::wstring_view title, short width, short height) {
    DLGTEMPLATE dialog{};
    dialog.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialog.cx = width;
    dialog.cy = height;
    Append(dialog);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    AppendText(title);
    words_.push_back(8);  // point size of the dialog font
    AppendText(L"MS Shell Dlg");
  }

  // An item of one of the system's predefined classes (0x0080 button,
  // 0x0081 edit, 0x0082 static).
  void Add(WORD systemClass, WORD id, DWORD style, short x, short y, short cx, short cy, std::wstring_view text) {
    AlignToDword();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    Append(item);
    words_.push_back(0xFFFF);
    words_.push_back(systemClass);
    AppendText(text);
    words_.push_back(0);  // no creation data
    ++ReinterpretHeader().cdit;
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  template <typename T>
  void Append(const T& value) {
    static_assert(sizeof(T) % sizeof(WORD) == 0);
    const auto* words = reinterpret_cast<const WORD*>(&value);
    words_.insert(words_.end(), words, words + sizeof(T) / sizeof(WORD));
  }
  void AppendText(std::wstring_view text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }
  void AlignToDword() {
    if (words_.size() % 2 != 0) words_.push_back(0);
  }
  DLGTEMPLATE& ReinterpretHeader() { return *reinterpret_cast<DLGTEMPLATE*>(words_.data()); }

  // WORDs, so that the data is WORD-aligned; vector's storage is aligned
  // for the DWORDs of the structures as well.
  std::vector<WORD> words_;
};

struct BoxContent {
  std::wstring text;
  bool error;
};

INT_PTR CALLBACK BoxProcedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto& content = *reinterpret_cast<const BoxContent*>(l);
      SetDlgItemTextW(dialog, kTextId, content.text.c_str());
      if (content.error) {
        SendDlgItemMessageW(dialog, kIconId, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
      }
      // The text shows from its start; the focus is on OK.
      SendDlgItemMessageW(dialog, kTextId, EM_SETSEL, 0, 0);
      SetFocus(GetDlgItem(dialog, IDOK));
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// The text field of an edit control breaks lines at CR LF only.
std::wstring WithCrLf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (text[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

bool ShowTextBox(HWND owner, std::wstring_view title, std::wstring_view text, bool error) {
  // In dialog units: about 80 characters by 20 lines of text.
  DialogTemplate box(title, 340, 190);
  const short textLeft = error ? 36 : 7;
  if (error) box.Add(0x0082, kIconId, SS_ICON, 7, 7, 21, 20, L"");
  box.Add(0x0081, kTextId,
          WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, textLeft, 7,
          static_cast<short>(333 - textLeft), 156, L"");
  box.Add(0x0080, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 283, 169, 50, 14, L"OK");
  BoxContent content{WithCrLf(text), error};
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), box.Get(), owner, BoxProcedure,
                                 reinterpret_cast<LPARAM>(&content)) != -1;
}

}  // namespace ui::win32
