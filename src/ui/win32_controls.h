// The controls of the native window backend: the platform's own push button,
// list box, rich-edit panel and edit box, each a child window of its form,
// and the platform's open-file dialog. Compiled for the platform only.
#pragma once

#include <windows.h>

#include <locale>
#include <memory>
#include <string_view>

#include "ui/controls.h"
#include "ui/geometry.h"

namespace ui::win32 {

// The first control ID of a form's children; control k of the layout table
// (tab order k) has ID kFirstControlId + k. IDs below it are left to the
// dialog-key messages (IDOK, IDCANCEL).
inline constexpr int kFirstControlId = 100;

// Implemented by every native control: its window, and what the form passes
// on to it.
class Peer {
 public:
  virtual HWND Handle() const = 0;
  // A notification the control sent to its form (a WM_COMMAND code such as
  // BN_CLICKED or EN_CHANGE). Never throws.
  virtual void Notify(WORD code) noexcept { (void)code; }

 protected:
  ~Peer() = default;
};

// Where a new control goes: its form's window, its place in pixels of the
// form's client area, its font and its control ID.
struct Placement {
  HWND parent = nullptr;
  Rect pixels{};
  HFONT font = nullptr;
  int id = 0;
};

std::unique_ptr<Button> MakeButton(const ControlSpec& spec, int tabOrder, Backend& app, const Placement& place);
std::unique_ptr<ListBox> MakeListBox(const ControlSpec& spec, int tabOrder, std::locale locale,
                                     const Placement& place);
std::unique_ptr<Memo> MakeMemo(const ControlSpec& spec, int tabOrder, const Placement& place);
std::unique_ptr<Edit> MakeEdit(const ControlSpec& spec, int tabOrder, const Placement& place);
std::unique_ptr<OpenDialog> MakeOpenDialog(std::string_view name, Backend& app, HWND owner);

// The window class of the panel: the rich-edit control of Msftedit.dll, which
// the backend loads before it creates a form.
inline constexpr const wchar_t* kPanelClass = L"RICHEDIT50W";

}  // namespace ui::win32
