// The platform's native message panel (a rich-edit control, through the
// window backend) showing a large result, against the plain multi-line edit
// control with its text limit raised, given the same text in one call:
//
//   native_panel_bench.exe [ROWS...]      (default: 10000 100000)
//
// For each row count it shows the rows (60 characters each) on a shown
// form, until painted, then pages 200 pages down and back up, drawing every
// page, and prints the times of both controls and their ratio. Run on a display (under
// Wine: tests/with_display.sh wine native_panel_bench.exe).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/line_store.h"
#include "ui/win32_backend.h"
#include "ui/win32_handles.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Lets the window paint what changed.
void Paint(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

std::string Row(int i) {
  std::string row = "Rand " + std::to_string(i) + " ";
  row.resize(60, '.');
  return row;
}

// Pages down and back up, drawing each page; returns the number of pages.
int PageThrough(HWND panel, int pagesEachWay) {
  int pages = 0;
  for (WPARAM direction : {SB_PAGEDOWN, SB_PAGEUP}) {
    for (int i = 0; i < pagesEachWay; ++i, ++pages) {
      SendMessageW(panel, WM_VSCROLL, direction, 0);
      RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    if (direction == SB_PAGEDOWN && GetScrollPos(panel, SB_VERT) == 0) std::fprintf(stderr, "paging did not move\n");
  }
  return pages;
}

struct Times {
  double show = 0;
  double page = 0;  // per page
};

Times NativePanel(ui::Backend& app, int rows, int pages) {
  ui::FormSpec spec{"Form1", 1419, 958, {"MS Sans Serif", 14, true}};
  auto form = app.CreateForm(spec);
  ui::Memo& memo = form->AddMemo({"Erori", ui::ControlKind::Memo, {9, 240, 878, 313}});
  ShowWindow(ui::Win32WindowOf(*form), SW_SHOW);
  ui::LineStore lines;
  for (int i = 0; i < rows; ++i) lines.Add(Row(i));
  Times times;
  const auto start = Clock::now();
  memo.Append(std::move(lines));
  Paint(ui::Win32WindowOf(*form));
  times.show = Seconds(start);
  HWND panel = ui::Win32HandleOf(memo);
  SendMessageW(panel, WM_VSCROLL, SB_TOP, 0);
  const auto paging = Clock::now();
  const int paged = PageThrough(panel, pages);
  times.page = Seconds(paging) / paged;
  if (memo.LineCount() != rows) std::fprintf(stderr, "the panel holds %d rows of %d\n", memo.LineCount(), rows);
  return times;
}

Times PlainEdit(int rows, int pages) {
  HWND window = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL |
                                                     ES_MULTILINE | ES_AUTOVSCROLL,
                                0, 0, 702, 250, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ui::win32::WindowHandle owned(window);
  SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
  std::string text;
  for (int i = 0; i < rows; ++i) text += Row(i) + "\r\n";
  const std::wstring wide = ui::win32::Wide(text);
  Times times;
  const auto start = Clock::now();
  SetWindowTextW(window, wide.c_str());
  Paint(window);
  times.show = Seconds(start);
  SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
  const auto paging = Clock::now();
  const int paged = PageThrough(window, pages);
  times.page = Seconds(paging) / paged;
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10'000, 100'000};
  auto app = ui::MakeWin32Backend();
  constexpr int kPages = 200;
  std::printf("%10s  %14s %14s %7s  %14s %14s %7s\n", "rows", "native show s", "plain show s", "ratio",
              "native page ms", "plain page ms", "ratio");
  for (int rows : counts) {
    const Times native = NativePanel(*app, rows, kPages);
    const Times plain = PlainEdit(rows, kPages);
    std::printf("%10d  %14.3f %14.3f %7.2f  %14.3f %14.3f %7.2f\n", rows, native.show, plain.show,
                native.show / plain.show, native.page * 1e3, plain.page * 1e3, native.page / plain.page);
    std::fflush(stdout);
  }
  return 0;
}
