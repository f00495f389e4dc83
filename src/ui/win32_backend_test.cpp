// The platform's native window backend, on a display (run under Wine with a
// virtual X server of its own): the form's frame, size, colour and fonts, the
// controls' places and stacking, clicks and the error box, the panel with
// word wrap, typing and a large text, the edit box, the cursor, the tab key,
// the open-file dialog, and input that arrives while a handler runs.
#include "ui/win32_backend.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <richedit.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/backend_conformance_test.h"
#include "ui/error.h"
#include "ui/headless_backend.h"
#include "ui/win32_controls.h"
#include "ui/win32_handles.h"

namespace ui {
namespace {

using conformance::BackendConformance;
using conformance::kButton36Font;
using conformance::kForm1;
using conformance::Lines;
using conformance::NamedBackend;
using win32::Narrow;
using win32::Wide;
using win32::WindowText;

INSTANTIATE_TEST_SUITE_P(Backends, BackendConformance,
                         ::testing::Values(NamedBackend{"native", [] { return MakeWin32Backend(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// A control's rectangle relative to its form's client area.
Rect PlaceOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

LOGFONTW FontOf(HWND window) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

// The face the system really draws a window's font with.
std::wstring DrawnFaceOf(HWND window) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return face;
}

// Watches, from a thread of its own, for the dialog window with the given
// caption that the code under test opens modally on the test's thread; hands
// it to `act` (which must close it) once it is open. Gives up after ten
// seconds, so that a box that never opens fails the test instead of hanging.
class DialogWatcher {
 public:
  DialogWatcher(std::wstring caption, std::function<void(HWND)> act)
      : thread_([this, caption = std::move(caption), act = std::move(act)] {
          for (int tries = 0; tries < 1000; ++tries) {
            if (HWND dialog = FindWindowW(L"#32770", caption.c_str()); dialog != nullptr && IsWindowVisible(dialog)) {
              act(dialog);
              seen_ = true;
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~DialogWatcher() { Join(); }
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;

  // Whether the dialog opened (waits for the watcher to finish).
  bool Seen() {
    Join();
    return seen_;
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> seen_ = false;
  std::thread thread_;
};

// What a message box showed: its text and whether it had an icon.
struct BoxSeen {
  std::string text;
  bool icon = false;
};

// Reads an open message box and presses its OK button.
void ReadAndClose(HWND box, BoxSeen& seen) {
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        auto& out = *reinterpret_cast<BoxSeen*>(data);
        if (ClassOf(child) != L"Static") return TRUE;
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
          out.icon = out.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
        } else if (std::wstring text = WindowText(child); !text.empty()) {
          out.text = Narrow(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

class Win32FormTest : public ::testing::Test {
 protected:
  std::unique_ptr<Backend> app_ = MakeWin32Backend();
  std::unique_ptr<Form> form_ = app_->CreateForm(kForm1);
  HWND window_ = Win32WindowOf(*form_);
  Scaling scaling_{static_cast<double>(GetDpiForWindow(window_)), kForm1.designDpi};
};

TEST_F(Win32FormTest, IsASizeableButtonFaceWindowOfTheDesignedClientSizeThatNeverScrolls) {
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(GetDpiForWindow(window_), 96u) << "the test display has another resolution";
  // Aware of each monitor's resolution (Wine reports no version of the
  // per-monitor awareness, so version 2 is not asked of it here).
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window_)),
            DPI_AWARENESS_PER_MONITOR_AWARE);
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right, 1135);  // 1419 * 0.8
  EXPECT_EQ(client.bottom, 766);  // 958 * 0.8
  EXPECT_EQ(Narrow(WindowText(window_)), "Form1");
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  for (LONG part : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION}) {
    EXPECT_EQ(style & part, part) << std::hex << part;
  }
  EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), 0);
  EXPECT_EQ(GetClassLongPtrW(window_, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
}

TEST_F(Win32FormTest, ControlsAreScaledStackedInCreationOrderAndDrawnInTheLayoutFonts) {
  form_->AddListBox({"LFirme", ControlKind::ListBox, {20, 7, 375, 222}});
  form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  form_->AddEdit({"Edit3", ControlKind::Edit, {894, 263, 200, 24}, "D:\\COMObjs\\FACTINT2.txt"});
  form_->AddButton({"Button36", ControlKind::Button, {686, 880, 168, 31}, "SETIMPLICITACCEPTAT", &kButton36Font});
  Button& save = form_->AddButton({"SAVETOFILE", ControlKind::Button, {699, 325, 139, 31}, "SAVETOFILE"});
  struct Expected {
    const wchar_t* windowClass;
    std::string text;
  } expected[] = {{L"ListBox", ""},
                  {win32::kPanelClass, ""},
                  {L"Edit", "D:\\COMObjs\\FACTINT2.txt"},
                  {L"Button", "SETIMPLICITACCEPTAT"},
                  {L"Button", "SAVETOFILE"}};
  for (std::size_t i = 0; i < form_->Controls().size(); ++i) {
    const Control& control = *form_->Controls()[i];
    HWND handle = Win32HandleOf(control);
    ASSERT_NE(handle, nullptr) << control.Name();
    EXPECT_EQ(GetParent(handle), window_) << control.Name();
    EXPECT_EQ(lstrcmpiW(ClassOf(handle).c_str(), expected[i].windowClass), 0) << control.Name();
    EXPECT_EQ(GetDlgCtrlID(handle), win32::kFirstControlId + control.TabOrder()) << control.Name();
    EXPECT_EQ(Narrow(WindowText(handle)), expected[i].text) << control.Name();
    EXPECT_EQ(PlaceOf(handle), scaling_.Apply(control.Bounds())) << control.Name();
  }

  // SAVETOFILE lies inside the panel and is drawn above it.
  HWND saveHandle = Win32HandleOf(save);
  const Rect place = PlaceOf(saveHandle);
  EXPECT_EQ(ChildWindowFromPointEx(window_, {place.left + 3, place.top + 3}, CWP_SKIPINVISIBLE), saveHandle);

  // The form's font, and Button36's own, in the platform's "MS Sans Serif".
  HWND button36 = Win32HandleOf(*form_->Find("Button36"));
  HWND edit = Win32HandleOf(*form_->Find("Edit3"));
  for (auto [handle, height, weight] : {std::tuple{edit, -11, FW_BOLD}, std::tuple{saveHandle, -11, FW_BOLD},
                                        std::tuple{button36, -12, FW_NORMAL}}) {
    const LOGFONTW font = FontOf(handle);
    EXPECT_EQ(font.lfHeight, height);
    EXPECT_EQ(font.lfWeight, weight);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
    EXPECT_EQ(DrawnFaceOf(handle), L"MS Sans Serif") << "the platform's font is missing (fonts-wine)";
  }
  // The panel takes the font as its text's default format: 11 pixels are
  // 8.25 points, 165 twips.
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  SendMessageW(Win32HandleOf(*form_->Find("Erori")), EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  EXPECT_EQ(std::wstring(format.szFaceName), L"MS Sans Serif");
  EXPECT_EQ(format.yHeight, 165);
  EXPECT_TRUE(format.dwEffects & CFE_BOLD);
}

TEST_F(Win32FormTest, AClickRunsTheHandlerAndItsErrorShowsInTheErrorBoxThenTheFormGoesOn) {
  Button& button = form_->AddButton({"SetNumeFirma", ControlKind::Button, {890, 44, 119, 22}, "SetNumeFirma"});
  ShowWindow(window_, SW_SHOW);
  int clicks = 0;
  button.SetOnClick([&] {
    if (++clicks == 1) throw ListIndexError(-1);
  });
  BoxSeen seen;
  DialogWatcher watcher(Wide(app_->Title()), [&](HWND box) { ReadAndClose(box, seen); });
  SendMessageW(Win32HandleOf(button), BM_CLICK, 0, 0);
  ASSERT_TRUE(watcher.Seen()) << "no error box";
  EXPECT_EQ(seen.text, "List index out of bounds (-1)");
  EXPECT_TRUE(seen.icon);
  SendMessageW(Win32HandleOf(button), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 2);
}

TEST(Win32Backend, ThePlainBoxHasNoIconAndBothCarryTheProgramsTitle) {
  auto app = MakeWin32Backend();
  EXPECT_EQ(app->Title(), "ui_win32_tests");
  BoxSeen seen;
  {
    DialogWatcher watcher(L"ui_win32_tests", [&](HWND box) { ReadAndClose(box, seen); });
    app->ShowMessage("Conexiune reusita: ș ț ă î â");
    ASSERT_TRUE(watcher.Seen());
  }
  EXPECT_EQ(seen.text, "Conexiune reusita: ș ț ă î â");
  EXPECT_FALSE(seen.icon);
}

// A text too long for the system's box is shown whole, scrollable, in a box
// that fits the screen.
TEST(Win32Backend, ALongTextIsShownWholeInABoxWithinTheScreen) {
  auto app = MakeWin32Backend();
  for (const std::string& text : conformance::LongBoxTexts("\n")) {
    RECT box{};
    std::wstring shown;
    DialogWatcher watcher(L"ui_win32_tests", [&](HWND dialog) {
      GetWindowRect(dialog, &box);
      EnumChildWindows(
          dialog,
          [](HWND child, LPARAM data) -> BOOL {
            if (ClassOf(child) == L"Edit") *reinterpret_cast<std::wstring*>(data) = WindowText(child);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&shown));
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    app->ShowException(text);
    ASSERT_TRUE(watcher.Seen());
    EXPECT_LE(box.bottom - box.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_LE(box.right - box.left, GetSystemMetrics(SM_CXSCREEN));
    std::wstring expected = Wide(text);
    for (std::size_t at = 0; (at = expected.find(L'\n', at)) != std::wstring::npos; at += 2) expected.insert(at, 1, L'\r');
    EXPECT_TRUE(shown == expected) << "the box lost text: " << shown.size() << " of " << expected.size();
  }
}

TEST_F(Win32FormTest, ThePanelWrapsLongLinesHasBothScrollBarsAndKeepsEachLineOnce) {
  Memo& memo = form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  HWND panel = Win32HandleOf(memo);
  const LONG style = GetWindowLongW(panel, GWL_STYLE);
  EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), WS_VSCROLL | WS_HSCROLL);
  std::string longLine;
  while (longLine.size() < 600) longLine += "Articolul 1529 nu exista ";
  memo.Append(longLine);
  EXPECT_GT(SendMessageW(panel, EM_GETLINECOUNT, 0, 0), 2) << "no word wrap";
  EXPECT_EQ(memo.Lines(), Lines{longLine});
  EXPECT_EQ(memo.Text(), longLine + "\r\n");
}

TEST_F(Win32FormTest, WhatTheUserTypesIsContentAndTheProgramsLinesFollowIt) {
  Memo& memo = form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  HWND panel = Win32HandleOf(memo);
  memo.Append("first");
  auto type = [panel](std::wstring_view keys) {
    for (wchar_t key : keys) {
      if (key == L'\r') {
        SendMessageW(panel, WM_KEYDOWN, VK_RETURN, 0);
      } else {
        SendMessageW(panel, WM_CHAR, key, 0);
      }
    }
  };
  type(L"ab\rcd");  // a line break typed in the middle
  EXPECT_EQ(memo.Lines(), (Lines{"first", "ab", "cd"}));
  memo.Append("next");  // after the user's unfinished line, on a line of its own
  EXPECT_EQ(memo.Text(), "first\r\nab\r\ncd\r\nnext\r\n");
  type(L"ș");
  EXPECT_EQ(memo.Lines(), (Lines{"first", "ab", "cd", "next", "ș"}));
  memo.SetText("p\r\nq");
  EXPECT_EQ(memo.Lines(), (Lines{"p", "q"}));
}

TEST_F(Win32FormTest, ThePanelHoldsFarMoreThanThePlainEditControlsLimit) {
  Memo& memo = form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  std::vector<std::string> rows;
  for (int i = 0; i < 20'000; ++i) rows.push_back("Rand " + std::to_string(i) + std::string(50, '.'));
  memo.AppendLines(rows);  // about 1.2 million characters
  // Read back from the control itself, after the user typed at its end.
  SendMessageW(Win32HandleOf(memo), WM_CHAR, L'x', 0);
  const Lines lines = memo.Lines();
  ASSERT_EQ(lines.size(), rows.size() + 1);
  EXPECT_EQ(lines[19'999], rows.back());
  EXPECT_EQ(lines.back(), "x");
}

TEST_F(Win32FormTest, TheEditBoxKeepsEveryCharacterAndShowsTheStartOfAText) {
  Edit& edit = form_->AddEdit({"Edit1", ControlKind::Edit, {1120, 256, 121, 24}, "Edit1"});
  EXPECT_EQ(edit.Text(), "Edit1");
  const std::string text = "Data: 2026-12-17 ș ț ă î â € " + std::string(40'000, '9');
  edit.SetText(text);
  EXPECT_EQ(edit.Text(), text);
  DWORD start = 1, end = 1;
  SendMessageW(Win32HandleOf(edit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);
}

TEST(Win32Backend, TheHourGlassShowsAtOnceAndDefaultBringsTheArrowBack) {
  auto app = MakeWin32Backend();
  EXPECT_EQ(app->GetCursor(), crDefault);
  app->SetCursor(crHourGlass);
  EXPECT_EQ(app->GetCursor(), crHourGlass);
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  app->SetCursor(crDefault);
  EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

// A click made while a handler works (posted during it, as the system
// queues the user's input) runs once the handler has returned, in order;
// nothing the handler calls on the backend takes messages meanwhile.
TEST_F(Win32FormTest, InputThatArrivesDuringAHandlerRunsAfterItInOrder) {
  Button& slow = form_->AddButton({"getstocart", ControlKind::Button, {902, 574, 196, 22}, "GetStocart"});
  Button& other = form_->AddButton({"GetFirme", ControlKind::Button, {890, 0, 119, 22}, "GetFirme"});
  Memo& memo = form_->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  std::vector<std::string> order;
  other.SetOnClick([&] {
    order.push_back("other click");
    PostMessageW(window_, WM_CLOSE, 0, 0);
  });
  slow.SetOnClick([&] {
    order.push_back("handler starts");
    PostMessageW(Win32HandleOf(other), BM_CLICK, 0, 0);
    app_->SetCursor(crHourGlass);
    memo.Append("Asteptati...");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server works
    app_->SetCursor(crDefault);
    order.push_back("handler ends");
  });
  PostMessageW(Win32HandleOf(slow), BM_CLICK, 0, 0);
  EXPECT_EQ(app_->Run(*form_), 0);
  EXPECT_EQ(order, (Lines{"handler starts", "handler ends", "other click"}));
}

// Marks of the focus, taken by the form's window on a WM_APP message posted
// between the keys, so that the message loop under test handles the keys.
LRESULT CALLBACK RecordFocus(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data) {
  if (message == WM_APP) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(GetFocus());
    return 0;
  }
  if (message == WM_APP + 1) {
    SetFocus(reinterpret_cast<HWND>(w));
    return 0;
  }
  return DefSubclassProc(window, message, w, l);
}

TEST_F(Win32FormTest, TheTabKeyMovesTheFocusInCreationOrderAndSelectsAnEditBoxesText) {
  HWND first = Win32HandleOf(form_->AddButton({"GetFirme", ControlKind::Button, {890, 0, 119, 22}, "GetFirme"}));
  HWND edit = Win32HandleOf(form_->AddEdit({"Edit2", ControlKind::Edit, {236, 817, 90, 24}, "Edit2"}));
  HWND last = Win32HandleOf(form_->AddButton({"Button27", ControlKind::Button, {113, 815, 120, 26}, "SET CLASA"}));
  std::vector<HWND> focused;
  SetWindowSubclass(window_, RecordFocus, 1, reinterpret_cast<DWORD_PTR>(&focused));
  PostMessageW(window_, WM_APP + 1, reinterpret_cast<WPARAM>(first), 0);
  PostMessageW(first, WM_KEYDOWN, VK_TAB, 0);
  PostMessageW(window_, WM_APP, 0, 0);
  // From the last control round to the first.
  PostMessageW(window_, WM_APP + 1, reinterpret_cast<WPARAM>(last), 0);
  PostMessageW(last, WM_KEYDOWN, VK_TAB, 0);
  PostMessageW(window_, WM_APP, 0, 0);
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(app_->Run(*form_), 0);
  RemoveWindowSubclass(window_, RecordFocus, 1);
  EXPECT_EQ(focused, (std::vector<HWND>{edit, first}));
  DWORD start = 1, end = 1;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u) << "the text entered by Tab is not selected";
}

TEST_F(Win32FormTest, TheOpenDialogReturnsTheChosenFileAndKeepsItWhenCancelled) {
  OpenDialog& dialog = form_->AddOpenDialog("OpenDialog1");
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"FACTINT2 ș.txt";
  CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  auto answer = [](const std::wstring& file) {
    return [file](HWND box) {
      if (!file.empty()) {
        // The file name box: a combo box or an edit box, by the dialog's style.
        SetDlgItemTextW(box, cmb13, file.c_str());
        SetDlgItemTextW(box, edt1, file.c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      } else {
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      }
    };
  };
  {
    DialogWatcher watcher(L"Open", answer(path));
    EXPECT_TRUE(dialog.Execute());
    ASSERT_TRUE(watcher.Seen());
  }
  EXPECT_EQ(dialog.FileName(), Narrow(path));
  {
    DialogWatcher watcher(L"Open", answer(L""));
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(watcher.Seen());
  }
  EXPECT_EQ(dialog.FileName(), Narrow(path));
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace ui
