#include "ui/win32_backend.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ui/box_text.h"
#include "ui/error.h"
#include "ui/win32_controls.h"
#include "ui/win32_handles.h"
#include "ui/win32_text_box.h"

namespace ui {

namespace {

using win32::FontHandle;
using win32::ModuleHandle;
using win32::Narrow;
using win32::Peer;
using win32::WindowHandle;
using win32::Wide;

// The forms' window class carries the form class's name, so that tools that
// list windows by class show which form a window is.
constexpr const wchar_t* kFormClass = L"TForm1";

// Every form is a sizeable top-level window with system menu, minimise and
// maximise boxes; it never scrolls, and it clips its controls so that they
// draw themselves.
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

[[noreturn]] void ThrowLastError(const std::string& what) {
  throw Error(what + " (error " + std::to_string(GetLastError()) + ")");
}

// The font of a layout table at the given scale: the family, the character
// height in pixels (without internal leading) and the weight.
FontHandle MakeFont(const FontSpec& spec, const Scaling& scaling) {
  LOGFONTW font{};
  font.lfHeight = -std::max(1, scaling.Length(spec.pixelHeight));
  font.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  std::wstring family = Wide(spec.family).substr(0, LF_FACESIZE - 1);
  std::copy(family.begin(), family.end(), font.lfFaceName);
  HFONT handle = CreateFontIndirectW(&font);
  if (handle == nullptr) throw Error("Cannot create the font " + spec.family);
  return FontHandle(handle);
}

// The form's window class, registered for as long as the backend lives.
class WindowClass {
 public:
  explicit WindowClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The program's icon when it has one.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system's button-face colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kFormClass;
    if (RegisterClassExW(&windowClass) == 0) ThrowLastError("Cannot register the form's window class");
  }
  ~WindowClass() { UnregisterClassW(kFormClass, GetModuleHandleW(nullptr)); }
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
};

class NativeBackend;

class NativeForm : public Form {
 public:
  NativeForm(const FormSpec& spec, NativeBackend& app);

  ~NativeForm() override {
    // The controls' windows are children of the form's: they go first.
    DestroyControls();
    window_.reset();
  }

  HWND Window() const { return window_.get(); }

  // The window procedure of every form; the form is the window's user data.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) noexcept;

  // Moves the keyboard focus along the tab order when `message` is the Tab
  // key pressed in this form; returns whether it was.
  bool HandleTabKey(const MSG& message);

 protected:
  std::unique_ptr<Button> MakeButton(const ControlSpec& spec, int tabOrder) override;
  std::unique_ptr<ListBox> MakeListBox(const ControlSpec& spec, int tabOrder) override;
  std::unique_ptr<Memo> MakeMemo(const ControlSpec& spec, int tabOrder) override;
  std::unique_ptr<Edit> MakeEdit(const ControlSpec& spec, int tabOrder) override;
  std::unique_ptr<OpenDialog> MakeOpenDialog(std::string_view name) override;

 private:
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  Peer* PeerOf(int controlId) const;
  win32::Placement PlaceOf(const ControlSpec& spec, int tabOrder);
  HFONT FontOf(const ControlSpec& spec);
  HFONT FontOf(const FontSpec& spec);
  // The font the layout gives `control`: its own, or the form's.
  const FontSpec& LayoutFontOf(const Control& control) const {
    return control.OwnFont() ? *control.OwnFont() : Spec().font;
  }
  // Gives a button the font its caption fits in (see FitCaption).
  void FitCaption(HWND button, const Control& control);
  // Scales the fonts and every control to `dpi` (when the window moves to a
  // monitor of another resolution).
  void Rescale(UINT dpi);
  void FocusControl(std::size_t index);

  NativeBackend& app_;
  UINT dpi_;
  Scaling scaling_;
  FontHandle font_;
  // The controls' own fonts, one per distinct font of the layout.
  std::vector<std::pair<FontSpec, FontHandle>> ownFonts_;
  WindowHandle window_;
  // The control that had the focus when the form was last deactivated.
  HWND lastFocus_ = nullptr;
};

class NativeBackend : public Backend {
 public:
  NativeBackend() : richEdit_(LoadLibraryW(L"Msftedit.dll")), formClass_(&NativeForm::Procedure) {
    if (!richEdit_) ThrowLastError("Cannot load the panel's rich-edit library Msftedit.dll");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }

  std::unique_ptr<Form> CreateForm(const FormSpec& spec) override { return std::make_unique<NativeForm>(spec, *this); }

  int Run(Form& mainForm) override {
    auto* form = dynamic_cast<NativeForm*>(&mainForm);
    if (form == nullptr) throw Error("The main form was not created by the window backend");
    ShowWindow(form->Window(), SW_SHOWDEFAULT);
    UpdateWindow(form->Window());
    // Messages are taken one at a time and each handler runs to its end
    // before the next is taken: input that arrives while a handler runs
    // waits in the queue and is handled after it, in order.
    MSG message{};
    for (;;) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) break;
      if (got == -1) ThrowLastError("The message loop failed");
      if (form->HandleTabKey(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  }

  void ShowMessage(std::string_view text) override { Box(false, text); }
  void ShowException(std::string_view message) override { Box(true, message); }

  void SetCursor(Cursor cursor) override {
    cursor_ = cursor;
    // Shown at once, even when the caller then blocks without taking
    // messages; the forms keep it while the mouse moves (WM_SETCURSOR).
    ::SetCursor(LoadCursorW(nullptr, cursor == crHourGlass ? IDC_WAIT : IDC_ARROW));
  }
  Cursor GetCursor() const override { return cursor_; }

  std::string Title() const override { return ExecutableTitle(); }

 private:
  void Box(bool error, std::string_view text) {
    const BoxText fitted = FitBoxText(text);
    const std::wstring title = Wide(Title());
    // Owned by the active window of this thread, which the box disables
    // while it is open.
    HWND owner = GetActiveWindow();
    // A text too long for the system's box (which would grow beyond the
    // screen) is shown whole in a scrollable box of its own.
    if (!fitted.details.empty() && win32::ShowTextBox(owner, title, Wide(text), error)) return;
    MessageBoxW(owner, Wide(fitted.shown).c_str(), title.c_str(), MB_OK | MB_TASKMODAL | (error ? MB_ICONERROR : 0));
  }

  ModuleHandle richEdit_;
  WindowClass formClass_;
  Cursor cursor_ = crDefault;
};

// The DPI of the monitor a new window will open on: the system's, which is
// the primary monitor's for a per-monitor aware program.
UINT InitialDpi() {
  const UINT dpi = GetDpiForSystem();
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

NativeForm::NativeForm(const FormSpec& spec, NativeBackend& app)
    : Form(spec), app_(app), dpi_(InitialDpi()), scaling_(dpi_, spec.designDpi), font_(MakeFont(spec.font, scaling_)) {
  // The system chooses the place; the size is the one whose client area is
  // the layout's, at this resolution.
  RECT frame{0, 0, scaling_.Length(spec.clientWidth), scaling_.Length(spec.clientHeight)};
  AdjustWindowRectExForDpi(&frame, kFormStyle, FALSE, 0, dpi_);
  HWND window = CreateWindowExW(0, kFormClass, Wide(spec.caption).c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
  if (window == nullptr) ThrowLastError("Cannot create the window of form " + spec.caption);
  window_.reset(window);
  if (const UINT dpi = GetDpiForWindow(window); dpi != 0 && dpi != dpi_) Rescale(dpi);
  // Where the frame differs from what the system computed (a caption bar of
  // another height), correct the outer size so that the client area is
  // exactly the layout's.
  RECT client{};
  GetClientRect(window, &client);
  const int dx = scaling_.Length(spec.clientWidth) - client.right;
  const int dy = scaling_.Length(spec.clientHeight) - client.bottom;
  if (dx != 0 || dy != 0) {
    RECT outer{};
    GetWindowRect(window, &outer);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
}

LRESULT CALLBACK NativeForm::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<NativeForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Before the form has its window (creation) and after it let go of it,
  // the system's defaults apply.
  if (form == nullptr || form->window_.get() != window) return DefWindowProcW(window, message, w, l);
  // No exception may cross the system's code on its way back to the loop.
  try {
    return form->Handle(message, w, l);
  } catch (...) {
    form->app_.HandleException(std::current_exception());
    return 0;
  }
}

LRESULT NativeForm::Handle(UINT message, WPARAM w, LPARAM l) {
  HWND window = window_.get();
  switch (message) {
    case WM_COMMAND:
      if (l != 0) {
        if (Peer* peer = PeerOf(LOWORD(w)); peer != nullptr && peer->Handle() == reinterpret_cast<HWND>(l)) {
          peer->Notify(HIWORD(w));
        }
      }
      return 0;
    case WM_SETCURSOR:
      if (app_.GetCursor() == crHourGlass) {
        ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_DPICHANGED: {
      Rescale(HIWORD(w));
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) lastFocus_ = focus;
      } else {
        if (lastFocus_ != nullptr && IsChild(window, lastFocus_)) {
          SetFocus(lastFocus_);
        } else {
          FocusControl(0);
        }
      }
      return 0;
    case WM_CLOSE:
      // Closing the form ends the message loop; the program then destroys
      // the form, which destroys the window.
      ShowWindow(window, SW_HIDE);
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

Peer* NativeForm::PeerOf(int controlId) const {
  const int index = controlId - win32::kFirstControlId;
  if (index < 0 || index >= static_cast<int>(Controls().size())) return nullptr;
  return dynamic_cast<Peer*>(Controls()[static_cast<std::size_t>(index)].get());
}

bool NativeForm::HandleTabKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  HWND window = window_.get();
  if (message.hwnd != window && !IsChild(window, message.hwnd)) return false;
  const auto& controls = Controls();
  if (controls.empty()) return true;
  std::size_t current = controls.size();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto* peer = dynamic_cast<const Peer*>(controls[i].get());
    if (peer != nullptr && (peer->Handle() == message.hwnd || IsChild(peer->Handle(), message.hwnd))) current = i;
  }
  const bool backwards = GetKeyState(VK_SHIFT) < 0;
  std::size_t next = 0;
  if (current == controls.size()) {
    next = backwards ? controls.size() - 1 : 0;
  } else if (backwards) {
    next = current == 0 ? controls.size() - 1 : current - 1;
  } else {
    next = current + 1 == controls.size() ? 0 : current + 1;
  }
  FocusControl(next);
  return true;
}

void NativeForm::FocusControl(std::size_t index) {
  if (index >= Controls().size()) return;
  const Control& control = *Controls()[index];
  const auto* peer = dynamic_cast<const Peer*>(&control);
  if (peer == nullptr) return;
  SetFocus(peer->Handle());
  // An edit box entered from the keyboard has its text selected, ready to
  // be typed over.
  if (control.Kind() == ControlKind::Edit) SendMessageW(peer->Handle(), EM_SETSEL, 0, -1);
}

win32::Placement NativeForm::PlaceOf(const ControlSpec& spec, int tabOrder) {
  return {window_.get(), scaling_.Apply(spec.bounds), FontOf(spec), win32::kFirstControlId + tabOrder};
}

HFONT NativeForm::FontOf(const ControlSpec& spec) {
  return spec.font == nullptr ? font_.get() : FontOf(*spec.font);
}

HFONT NativeForm::FontOf(const FontSpec& spec) {
  if (spec == Spec().font) return font_.get();
  for (const auto& [fontSpec, font] : ownFonts_) {
    if (fontSpec == spec) return font.get();
  }
  ownFonts_.emplace_back(spec, MakeFont(spec, scaling_));
  return ownFonts_.back().second.get();
}

// The layout was designed with a font whose captions are only a few pixels
// narrower than their buttons. The platform's "MS Sans Serif" is a bitmap
// face at these sizes, and its bold is drawn by widening every letter by a
// pixel, so at some resolutions a long caption is wider than its button and
// would run over the button's edges. Such a button takes the same face not
// bold, which is exactly one pixel a letter narrower; the layout's font
// stays for every caption that fits.
void NativeForm::FitCaption(HWND button, const Control& control) {
  const auto& caption = static_cast<const Button&>(control).Caption();
  const FontSpec& layoutFont = LayoutFontOf(control);
  const std::wstring text = Wide(caption);
  win32::WindowDc dc(button);
  RECT client{};
  GetClientRect(button, &client);
  // The button's frame takes two pixels at either side, and the caption
  // keeps one more from it.
  const LONG room = client.right - 2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi_) - 2;
  HFONT font = FontOf(layoutFont);
  if (layoutFont.bold && win32::TextWidth(dc.get(), font, text) > room) {
    FontSpec plain = layoutFont;
    plain.bold = false;
    font = FontOf(plain);
  }
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void NativeForm::Rescale(UINT dpi) {
  dpi_ = dpi;
  scaling_ = Scaling(dpi, Spec().designDpi);
  // The old fonts live until every control has its new one.
  FontHandle oldFont = std::exchange(font_, MakeFont(Spec().font, scaling_));
  std::vector<std::pair<FontSpec, FontHandle>> oldOwnFonts = std::exchange(ownFonts_, {});
  SendMessageW(window_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (const auto& control : Controls()) {
    const auto* peer = dynamic_cast<const Peer*>(control.get());
    if (peer == nullptr) continue;
    const Rect r = scaling_.Apply(control->Bounds());
    SetWindowPos(peer->Handle(), nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (control->Kind() == ControlKind::Button) {
      FitCaption(peer->Handle(), *control);
    } else {
      SendMessageW(peer->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(LayoutFontOf(*control))), TRUE);
    }
  }
}

std::unique_ptr<Button> NativeForm::MakeButton(const ControlSpec& spec, int tabOrder) {
  auto button = win32::MakeButton(spec, tabOrder, app_, PlaceOf(spec, tabOrder));
  FitCaption(Win32HandleOf(*button), *button);
  return button;
}
std::unique_ptr<ListBox> NativeForm::MakeListBox(const ControlSpec& spec, int tabOrder) {
  return win32::MakeListBox(spec, tabOrder, app_.Locale(), PlaceOf(spec, tabOrder));
}
std::unique_ptr<Memo> NativeForm::MakeMemo(const ControlSpec& spec, int tabOrder) {
  return win32::MakeMemo(spec, tabOrder, PlaceOf(spec, tabOrder));
}
std::unique_ptr<Edit> NativeForm::MakeEdit(const ControlSpec& spec, int tabOrder) {
  return win32::MakeEdit(spec, tabOrder, PlaceOf(spec, tabOrder));
}
std::unique_ptr<OpenDialog> NativeForm::MakeOpenDialog(std::string_view name) {
  return win32::MakeOpenDialog(name, app_, window_.get());
}

}  // namespace

std::unique_ptr<Backend> MakeWin32Backend() {
  // The program's manifest declares the awareness; a program without one
  // (a test) asks for it here. Refused when already set, which is fine.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  return std::make_unique<NativeBackend>();
}

HWND Win32WindowOf(const Form& form) {
  const auto* native = dynamic_cast<const NativeForm*>(&form);
  return native != nullptr ? native->Window() : nullptr;
}

HWND Win32HandleOf(const Control& control) {
  const auto* peer = dynamic_cast<const Peer*>(&control);
  return peer != nullptr ? peer->Handle() : nullptr;
}

}  // namespace ui
