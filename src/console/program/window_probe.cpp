// window_probe: looks at the console's native window from another process,
// the way the user's desktop, screen readers and UI automation tools see it,
// while vostelcl.exe runs:
//
//   window_probe.exe [--dpi N] [--headless-output FILE] [--screen-dumps DIR] SCREENSHOT.bmp
//
// It waits for the form, then checks its client size and DPI awareness, every
// control of the layout table (window class, control ID, text, place), and
// the clicks: GetFirme fills LFirme,
// SetNumeFirma without a selected company shows the error box, and the
// window goes on working afterwards (GetLuni for the first company fills
// LLuni). N is the screen's DPI the form must scale to (96 when not given).
// FILE is what `vostelcl --headless` printed for the same
// clicks (click GetFirme, list LFirme, click SetNumeFirma, select LFirme #0,
// click GetLuni, list LLuni); the window must show the same lists and error
// text. Finally it saves a picture of the form as a 32-bit BMP and closes the
// form with WM_CLOSE. With --screen-dumps the picture is cut from a dump of
// the X screen that the test's host writes into DIR when asked (Wine).
//
// That no caption is clipped is checked in-process, where the buttons' fonts
// can be read (console.windows.layout_native).
//
// Each failure is printed on a line of its own, starting with "FAIL:" and the
// control's name. Exit status: 0 when every check passed, 1 when one failed,
// 2 for wrong arguments or when the form did not appear.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/form/layout.h"
#include "console/program/window_picture.h"
#include "ui/geometry.h"
#include "ui/win32_handles.h"

namespace {

using namespace std::chrono_literals;
using ui::win32::GdiObjectHandle;
using ui::win32::MemoryDcHandle;
using ui::win32::Narrow;
using ui::win32::Selection;
using ui::win32::Wide;
using ui::win32::WindowDc;
using namespace console::window_picture;
using Clock = std::chrono::steady_clock;

// How long the probe waits for the console: the form to appear, a list to
// fill, a box to open or close. Generous, since Wine starts slowly on a busy
// machine; a wait that runs out is a failure, never a hang.
constexpr auto kAppearLimit = 60s;
constexpr auto kActionLimit = 30s;
// How often the screen is copied at most until the picture of the form is
// stable, 250 ms apart.
constexpr int kScreenCopyAttempts = 20;
// How long one message to the console's window thread may take.
constexpr UINT kSendLimitMs = 10000;

constexpr int kFirstControlId = 100;  // control ID = 100 + tab order
constexpr UINT kDefaultDpi = 96;      // Wine's default
constexpr std::wstring_view kBoxTitle = L"vostelcl";
// The error box of SetNumeFirma without a company, when no headless output
// gives the text.
constexpr std::wstring_view kNoCompanyError = L"List index out of bounds (-1)";
// A company of the reference server's sample store.
constexpr std::wstring_view kKnownCompany = L"Agromec Banat SA";

template <class... Parts>
std::string Str(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

std::string Quoted(std::wstring_view text) { return Str('"', Narrow(text), '"'); }

std::string Describe(const ui::Rect& r) {
  return Str("(", r.left, ",", r.top, " ", r.width, "x", r.height, ")");
}

// Collects the failures; every one is printed at once, so that a probe that
// hangs later still shows what it found.
class Report {
 public:
  void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
    ++failures_;
  }
  void Note(const std::string& what) {
    std::printf("note: %s\n", what.c_str());
    std::fflush(stdout);
  }
  int Failures() const { return failures_; }

 private:
  int failures_ = 0;
};

template <class Condition>
bool WaitUntil(Condition condition, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= end) return false;
    Sleep(50);
  }
}

// --- Talking to the console's window thread --------------------------------

// A message sent to a window of the console; nothing when its thread did not
// answer in time (hung, or busy in a handler).
std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendLimitMs, &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

// The window's text through WM_GETTEXT, which the system carries across
// processes (GetWindowTextW would not ask a control of another process).
std::wstring TextOf(HWND window) {
  const auto length = Send(window, WM_GETTEXTLENGTH);
  if (!length || *length <= 0) return {};
  std::wstring text(static_cast<size_t>(*length) + 1, L'\0');
  const auto copied = Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied ? static_cast<size_t>(*copied) : 0);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int n = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return std::wstring(name, static_cast<size_t>(n > 0 ? n : 0));
}

bool SameClass(std::wstring_view a, std::wstring_view b) {
  // Window class names are case-insensitive.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The items of a list box, in its order; nothing when the box did not answer.
std::optional<std::vector<std::wstring>> ItemsOf(HWND list) {
  const auto count = Send(list, LB_GETCOUNT);
  if (!count || *count == LB_ERR) return std::nullopt;
  std::vector<std::wstring> items;
  for (LRESULT i = 0; i < *count; ++i) {
    const auto length = Send(list, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (!length || *length == LB_ERR) return std::nullopt;
    std::wstring item(static_cast<size_t>(*length) + 1, L'\0');
    const auto copied = Send(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    if (!copied || *copied == LB_ERR) return std::nullopt;
    item.resize(static_cast<size_t>(*copied));
    items.push_back(std::move(item));
  }
  return items;
}

LRESULT CountOf(HWND list) { return Send(list, LB_GETCOUNT).value_or(LB_ERR); }

// The rectangle of a control relative to the form's client area.
ui::Rect PlaceInForm(HWND form, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// --- What the headless mode printed ---------------------------------------

struct HeadlessAnswers {
  std::map<std::string, std::vector<std::wstring>> lists;  // by list box name
  std::vector<std::wstring> errors;                        // error box texts, in order
};

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      default: out += text[i];
    }
  }
  return out;
}

// Reads "list NAME N selected I" followed by N items, and "error: TEXT";
// other lines (messages) are skipped.
std::optional<HeadlessAnswers> ReadHeadless(const std::wstring& path, Report& report) {
  std::ifstream in{std::filesystem::path(path)};
  if (!in) {
    report.Fail(Str("cannot read the headless output ", Quoted(path)));
    return std::nullopt;
  }
  HeadlessAnswers answers;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("error: ", 0) == 0) {
      answers.errors.push_back(Wide(Unescape(line.substr(7))));
      continue;
    }
    std::istringstream words(line);
    std::string keyword, name, selectedWord;
    size_t count = 0;
    int selected = 0;
    if (!(words >> keyword >> name >> count >> selectedWord >> selected) || keyword != "list") continue;
    std::vector<std::wstring> items;
    while (items.size() < count && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      items.push_back(Wide(Unescape(line)));
    }
    answers.lists[name] = std::move(items);
  }
  return answers;
}

// --- The form and its controls ---------------------------------------------

const console::LayoutRow* RowNamed(std::string_view name) {
  for (const auto& row : console::FormLayout()) {
    if (row.control.name == name) return &row;
  }
  return nullptr;
}

HWND ControlNamed(HWND form, std::string_view name) {
  const console::LayoutRow* row = RowNamed(name);
  return row ? GetDlgItem(form, kFirstControlId + row->tabOrder) : nullptr;
}

struct KindClass {
  ui::ControlKind kind;
  std::wstring_view windowClass;
};
constexpr KindClass kKindClasses[] = {
    {ui::ControlKind::Button, L"Button"},
    {ui::ControlKind::ListBox, L"ListBox"},
    {ui::ControlKind::Memo, L"RICHEDIT50W"},
    {ui::ControlKind::Edit, L"Edit"},
};

std::wstring_view ClassFor(ui::ControlKind kind) {
  for (const auto& entry : kKindClasses) {
    if (entry.kind == kind) return entry.windowClass;
  }
  return {};
}

// The form once it is shown with its controls; nullptr when it did not appear.
HWND WaitForForm(const std::wstring& caption) {
  HWND form = nullptr;
  WaitUntil(
      [&] {
        form = FindWindowW(L"TForm1", caption.c_str());
        return form && IsWindowVisible(form) && GetWindow(form, GW_CHILD);
      },
      kAppearLimit);
  if (!form || !IsWindowVisible(form)) return nullptr;
  // Once the thread answers, it has finished building the window.
  Send(form, WM_NULL);
  return form;
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The form's DPI as the system tells it. Wine answers GetDpiForWindow for a
// window of another process with its default DPI rather than the window's,
// so there a difference is noted; the form's geometry is checked against the
// screen's DPI in every case, which shows whether the form scaled itself.
void CheckWindowDpi(HWND form, UINT screenDpi, Report& report) {
  const UINT dpi = GetDpiForWindow(form);
  if (dpi == screenDpi) return;
  const std::string what = Str("Form1: GetDpiForWindow gives ", dpi, ", the test's screen has ", screenDpi,
                               " (GetDpiForSystem here: ", GetDpiForSystem(), ")");
  if (RunningUnderWine()) {
    report.Note(what + "; Wine does not give another process's window its own DPI, the form is checked at " +
                std::to_string(screenDpi));
  } else {
    report.Fail(what);
  }
}

void CheckClientSize(HWND form, UINT dpi, Report& report) {
  const auto& properties = console::FormProperties();
  const ui::Scaling scaling(dpi, properties.designDpi);
  RECT client{};
  GetClientRect(form, &client);
  const int width = scaling.Length(properties.clientWidth);
  const int height = scaling.Length(properties.clientHeight);
  if (client.right != width || client.bottom != height) {
    report.Fail(Str("Form1: client area ", client.right, "x", client.bottom, ", expected ", width, "x", height,
                    " at ", dpi, " DPI"));
  }
}

// The Z order of the controls follows the table: either each control lies
// above those created before it (where two overlap, the later one is drawn
// whole) or below them. A shuffled order means controls were created or moved
// out of table order.
void CheckZOrder(const std::vector<HWND>& children, Report& report) {
  std::vector<int> ids;
  for (HWND child : children) ids.push_back(GetDlgCtrlID(child));
  const bool ascending = std::is_sorted(ids.begin(), ids.end());
  const bool descending = std::is_sorted(ids.rbegin(), ids.rend());
  if (ascending || descending) {
    report.Note(Str("Form1: Z order of the controls from the top: ",
                    ascending ? "table order (first control on top)" : "reverse table order (last control on top)"));
    return;
  }
  std::string order;
  for (int id : ids) order += Str(id, ' ');
  report.Fail(Str("Form1: the Z order of the controls follows the table in neither direction; control IDs from the "
                  "top: ", order));
}

void CheckControls(HWND form, UINT dpi, Report& report) {
  const ui::Scaling scaling(dpi, console::FormProperties().designDpi);
  // The direct children in Z order, which is their creation order.
  std::vector<HWND> children;
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  const auto rows = console::FormLayout();
  if (children.size() != rows.size()) {
    report.Fail(Str("Form1: ", children.size(), " child windows, the layout has ", rows.size(), " controls"));
  }
  CheckZOrder(children, report);
  for (const auto& row : rows) {
    const std::string name(row.control.name);
    const int id = kFirstControlId + row.tabOrder;
    HWND control = GetDlgItem(form, id);
    if (!control) {
      report.Fail(Str(name, ": no child of the form has control ID ", id));
      continue;
    }
    const std::wstring windowClass = ClassOf(control);
    if (!SameClass(windowClass, ClassFor(row.control.kind))) {
      report.Fail(Str(name, ": window class ", Quoted(windowClass), ", expected ",
                      Quoted(ClassFor(row.control.kind))));
    }
    const std::wstring text = TextOf(control);
    const std::wstring expectedText = Wide(row.control.text);
    if (text != expectedText) {
      report.Fail(Str(name, ": text ", Quoted(text), ", expected ", Quoted(expectedText)));
    }
    const ui::Rect place = PlaceInForm(form, control);
    const ui::Rect expectedPlace = scaling.Apply(row.control.bounds);
    if (place != expectedPlace) {
      report.Fail(Str(name, ": at ", Describe(place), ", expected ", Describe(expectedPlace), " (design ",
                      Describe(row.control.bounds), " at ", dpi, " DPI)"));
    }
  }
}

const char* AwarenessName(DPI_AWARENESS awareness) {
  switch (awareness) {
    case DPI_AWARENESS_UNAWARE: return "unaware";
    case DPI_AWARENESS_SYSTEM_AWARE: return "system aware";
    case DPI_AWARENESS_PER_MONITOR_AWARE: return "per-monitor aware";
    default: return "invalid";
  }
}

void CheckDpiAwareness(HWND form, Report& report) {
  const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(form);
  if (!context) {
    report.Note("Form1: GetWindowDpiAwarenessContext gives nothing under this system; DPI awareness not checked");
    return;
  }
  if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
    report.Note("Form1: DPI awareness per monitor v2");
    return;
  }
  const DPI_AWARENESS awareness = GetAwarenessFromDpiAwarenessContext(context);
  if (awareness == DPI_AWARENESS_PER_MONITOR_AWARE) {
    // Per monitor, but this system does not tell version 2 from version 1.
    report.Note(Str("Form1: per-monitor aware, but the system does not report it as version 2 (awareness context ",
                    reinterpret_cast<const void*>(context), "); v2 not checked"));
    return;
  }
  report.Fail(Str("Form1: DPI awareness is ", AwarenessName(awareness), ", expected per monitor v2"));
}

// A message box the form owns (a top-level "#32770" window), or nullptr.
HWND OpenBox(HWND form) {
  struct Search {
    HWND form;
    HWND box = nullptr;
  } search{form};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        if (GetWindow(window, GW_OWNER) == s.form && IsWindowVisible(window) && SameClass(ClassOf(window), L"#32770")) {
          s.box = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.box;
}

// The message of a box: its Static child with text (the icon is a Static
// without text; the text's control ID differs between systems).
std::wstring BoxMessage(HWND box) {
  std::wstring message;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!SameClass(ClassOf(child), L"Static")) continue;
    message = TextOf(child);
    if (!message.empty()) break;
  }
  return message;
}

// Presses OK in a box as the user would and waits until it is gone.
bool PressOk(HWND box) {
  HWND ok = GetDlgItem(box, IDOK);
  if (!ok) return false;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  return WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kActionLimit);
}

// Closes a box the probe did not expect after reporting its text, so that
// the window can go on.
void DismissUnexpectedBox(HWND form, const std::string& after, Report& report) {
  if (HWND box = OpenBox(form)) {
    report.Fail(Str(after, ": unexpected box ", Quoted(TextOf(box)), ": ", Quoted(BoxMessage(box))));
    PressOk(box);
  }
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// Clicks a button and waits until the list box has items (or a box opened).
// Returns the items once the window thread is idle again.
std::optional<std::vector<std::wstring>> ClickAndRead(HWND form, std::string_view buttonName,
                                                      std::string_view listName, Report& report) {
  HWND button = ControlNamed(form, buttonName);
  HWND list = ControlNamed(form, listName);
  if (!button || !list) {
    report.Fail(Str(buttonName, " or ", listName, ": missing, cannot click"));
    return std::nullopt;
  }
  Click(button);
  const bool filled = WaitUntil([&] { return CountOf(list) > 0 || OpenBox(form); }, kActionLimit);
  DismissUnexpectedBox(form, Str("click on ", buttonName), report);
  if (!filled || CountOf(list) <= 0) {
    report.Fail(Str(listName, ": still empty ", std::chrono::seconds(kActionLimit).count(), " s after a click on ",
                    buttonName));
    return std::nullopt;
  }
  // The handler fills the list in one go; once the thread answers, it is done.
  Send(form, WM_NULL);
  return ItemsOf(list);
}

void CompareItems(std::string_view listName, const std::vector<std::wstring>& items,
                  const std::optional<HeadlessAnswers>& headless, Report& report) {
  if (!headless) return;
  const auto expected = headless->lists.find(std::string(listName));
  if (expected == headless->lists.end()) {
    report.Fail(Str(listName, ": the headless output has no list of it"));
    return;
  }
  if (items == expected->second) return;
  report.Fail(Str(listName, ": ", items.size(), " items in the window, ", expected->second.size(),
                  " in the headless mode"));
  for (size_t i = 0; i < std::max(items.size(), expected->second.size()); ++i) {
    const std::wstring here = i < items.size() ? items[i] : L"(none)";
    const std::wstring there = i < expected->second.size() ? expected->second[i] : L"(none)";
    if (here != there) report.Note(Str("  item ", i, ": window ", Quoted(here), ", headless ", Quoted(there)));
  }
}

void CheckCompanies(HWND form, const std::optional<HeadlessAnswers>& headless, Report& report) {
  const auto items = ClickAndRead(form, "GetFirme", "LFirme", report);
  if (!items) return;
  if (std::find(items->begin(), items->end(), kKnownCompany) == items->end()) {
    report.Fail(Str("LFirme: no ", Quoted(kKnownCompany), " among the ", items->size(), " companies"));
  }
  CompareItems("LFirme", *items, headless, report);
  report.Note(Str("LFirme: ", items->size(), " companies after a click on GetFirme"));
}

void CheckErrorBox(HWND form, const std::optional<HeadlessAnswers>& headless, Report& report) {
  HWND button = ControlNamed(form, "SetNumeFirma");
  HWND companies = ControlNamed(form, "LFirme");
  if (!button || !companies) return;  // reported with the controls
  Send(companies, LB_SETCURSEL, static_cast<WPARAM>(-1));
  Click(button);
  HWND box = nullptr;
  if (!WaitUntil([&] { return (box = OpenBox(form)) != nullptr; }, kActionLimit)) {
    report.Fail("SetNumeFirma: no error box after a click with no company selected");
    return;
  }
  const std::wstring title = TextOf(box);
  if (title != kBoxTitle) report.Fail(Str("SetNumeFirma: the error box's title is ", Quoted(title), ", expected ",
                                          Quoted(kBoxTitle)));
  const std::wstring expected =
      headless && !headless->errors.empty() ? headless->errors.front() : std::wstring(kNoCompanyError);
  const std::wstring message = BoxMessage(box);
  if (message != expected) {
    report.Fail(Str("SetNumeFirma: the error box says ", Quoted(message), ", expected ", Quoted(expected)));
  }
  if (!PressOk(box)) {
    report.Fail("SetNumeFirma: the error box has no OK button or does not close on OK");
    return;
  }
  report.Note(Str("SetNumeFirma: error box ", Quoted(title), ": ", Quoted(message), ", closed with OK"));
}

// After the error box the window still works: the user selects the first
// company and asks for its months.
void CheckStillUsable(HWND form, const std::optional<HeadlessAnswers>& headless, Report& report) {
  HWND companies = ControlNamed(form, "LFirme");
  if (!companies || CountOf(companies) <= 0) {
    report.Fail("LFirme: no company to select after the error box");
    return;
  }
  // Select as a user's click does: the selection, then the notification.
  Send(companies, LB_SETCURSEL, 0);
  Send(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(companies), LBN_SELCHANGE), reinterpret_cast<LPARAM>(companies));
  const auto months = ClickAndRead(form, "GetLuni", "LLuni", report);
  if (!months) return;
  CompareItems("LLuni", *months, headless, report);
  report.Note(Str("LLuni: ", months->size(), " months after a click on GetLuni"));
}

// Copies the screen under `frame` until two copies in a row are the same:
// what a window draws reaches the screen a moment later.
std::vector<DWORD> StableScreenCopy(HDC screen, HDC memory, const RECT& frame, const void* bits) {
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<DWORD> pixels, previous;
  for (int attempt = 0; attempt < kScreenCopyAttempts; ++attempt) {
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    pixels.assign(first, first + count);
    if (pixels == previous) break;
    previous = pixels;
    Sleep(250);
  }
  return pixels;
}

// A picture of the whole form (frame included): the form paints itself into
// the probe's bitmap (PrintWindow); where the system cannot do that across
// processes, the form is brought to the front and copied from the screen.
void SaveScreenshot(HWND form, const std::wstring& path, Report& report) {
  RECT frame{};
  GetWindowRect(form, &frame);
  if (frame.left < 0 || frame.top < 0) {
    SetWindowPos(form, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Send(form, WM_NULL);
    GetWindowRect(form, &frame);
  }
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  WindowDc screen(nullptr);
  MemoryDcHandle memory(CreateCompatibleDC(screen.get()));
  void* bits = nullptr;
  GdiObjectHandle bitmap(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap.get() || !bits) {
    report.Fail(Str("screenshot: no ", width, "x", height, " bitmap"));
    return;
  }
  Selection selected(memory.get(), bitmap.get());
  std::vector<DWORD> pixels;
  if (PrintWindow(form, memory.get(), PW_RENDERFULLCONTENT)) {
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    pixels.assign(first, first + static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  if (pixels.empty() || Uniform(pixels)) {
    report.Note("screenshot: PrintWindow drew nothing; copied from the screen instead");
    SetForegroundWindow(form);
    Send(form, WM_NULL);
    pixels = StableScreenCopy(screen.get(), memory.get(), frame, bits);
  }
  if (Uniform(pixels)) report.Fail("screenshot: the picture of the form is one colour");
  if (!WriteBmp(path, width, height, pixels)) report.Fail(Str("screenshot: cannot write ", Quoted(path)));
}

// --- A picture from the host's X server -------------------------------------

// Under Wine, copying the screen from a Windows program does not give what
// the X server shows for a window of another process (captions and list
// items are missing). The test's host therefore dumps the X screen (xwd) and
// the probe cuts the form out of it: it writes DIR\form-ready with the
// form's frame on the screen, the host answers with DIR\screen.xwd.

void SaveScreenshotFromHost(HWND form, const std::wstring& folder, const std::wstring& path, Report& report) {
  SetForegroundWindow(form);
  Send(form, WM_NULL);
  RECT frame{};
  GetWindowRect(form, &frame);
  const std::filesystem::path dir(folder);
  const std::filesystem::path dump = dir / "screen.xwd";
  std::error_code ignored;
  std::filesystem::remove(dump, ignored);
  {
    std::ofstream ready{dir / "form-ready"};
    ready << frame.left << ' ' << frame.top << ' ' << frame.right << ' ' << frame.bottom << '\n';
  }
  if (!WaitUntil([&] { return std::filesystem::exists(dump); }, kActionLimit)) {
    report.Fail(Str("screenshot: the host wrote no screen dump ", Quoted(dump.wstring())));
    return;
  }
  std::ifstream in{dump, std::ios::binary};
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string problem;
  const auto pixels = CutFromXwd(bytes, frame, problem);
  if (!pixels) {
    report.Fail("screenshot: " + problem);
    return;
  }
  if (Uniform(*pixels)) report.Fail("screenshot: the picture of the form is one colour");
  if (!WriteBmp(path, frame.right - frame.left, frame.bottom - frame.top, *pixels)) {
    report.Fail(Str("screenshot: cannot write ", Quoted(path)));
  }
}

struct Arguments {
  UINT dpi = kDefaultDpi;
  std::optional<std::wstring> headless;
  std::optional<std::wstring> screenDumps;  // folder of the host's screen dumps
  std::wstring screenshot;
};

std::optional<Arguments> ParseArguments(int argc, wchar_t** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    if (argument == L"--dpi" && i + 1 < argc) {
      arguments.dpi = static_cast<UINT>(std::wcstoul(argv[++i], nullptr, 10));
      if (arguments.dpi == 0) return std::nullopt;
    } else if (argument == L"--headless-output" && i + 1 < argc) {
      arguments.headless = argv[++i];
    } else if (argument == L"--screen-dumps" && i + 1 < argc) {
      arguments.screenDumps = argv[++i];
    } else if (arguments.screenshot.empty() && !argument.starts_with(L"--")) {
      arguments.screenshot = argument;
    } else {
      return std::nullopt;
    }
  }
  if (arguments.screenshot.empty()) return std::nullopt;
  return arguments;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::optional<Arguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "usage: window_probe [--dpi N] [--headless-output FILE] [--screen-dumps DIR] SCREENSHOT.bmp\n");
    return 2;
  }
  // Aware of the DPI itself, so that the system gives the console's
  // coordinates as they are instead of scaling them for this process.
  if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
  Report report;
  std::optional<HeadlessAnswers> headless;
  if (arguments->headless) headless = ReadHeadless(*arguments->headless, report);

  HWND form = WaitForForm(Wide(console::FormProperties().caption));
  if (!form) {
    std::printf("FAIL: no visible window \"Form1\" of class TForm1 after %lld s\n",
                static_cast<long long>(std::chrono::seconds(kAppearLimit).count()));
    return 2;
  }
  const UINT dpi = arguments->dpi;
  std::printf("Form1 found; checked at %u DPI\n", dpi);
  std::fflush(stdout);

  CheckWindowDpi(form, dpi, report);
  CheckClientSize(form, dpi, report);
  CheckControls(form, dpi, report);
  CheckDpiAwareness(form, report);
  CheckCompanies(form, headless, report);
  CheckErrorBox(form, headless, report);
  CheckStillUsable(form, headless, report);
  if (arguments->screenDumps) {
    SaveScreenshotFromHost(form, *arguments->screenDumps, arguments->screenshot, report);
  } else {
    SaveScreenshot(form, arguments->screenshot, report);
  }

  PostMessageW(form, WM_CLOSE, 0, 0);
  if (!WaitUntil([&] { return !IsWindow(form); }, kActionLimit)) {
    report.Fail("Form1: still open after WM_CLOSE");
  }
  std::printf("%d failures\n", report.Failures());
  return report.Failures() > 0 ? 1 : 0;
}
