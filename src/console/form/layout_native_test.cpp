// The console's whole layout in the platform's native window (under Wine,
// on a virtual X server): at 96 and at 120 DPI every control sits at its
// scaled place and every button's caption fits inside the button's frame in
// the font the button draws with; captions that fit in the layout's bold
// font keep it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "console/form/layout.h"
#include "ui/win32_backend.h"
#include "ui/win32_handles.h"

namespace console {
namespace {

struct CaptionWidths {
  LONG inItsFont = 0;      // in the font the button draws with
  LONG inLayoutFont = 0;   // in the layout's font at the form's resolution
  bool bold = false;       // whether the button's font is bold
};

CaptionWidths Measure(HWND button, const ui::FontSpec& layoutFont, UINT dpi) {
  const std::wstring caption = ui::win32::WindowText(button);
  ui::win32::WindowDc dc(button);
  auto own = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  LOGFONTW font{};
  GetObjectW(own, sizeof(font), &font);
  CaptionWidths widths;
  widths.bold = font.lfWeight >= FW_BOLD;
  widths.inItsFont = ui::win32::TextWidth(dc.get(), own, caption);
  font.lfHeight = -ui::Scaling(dpi, FormProperties().designDpi).Length(layoutFont.pixelHeight);
  font.lfWeight = layoutFont.bold ? FW_BOLD : FW_NORMAL;
  ui::win32::FontHandle layout(CreateFontIndirectW(&font));
  widths.inLayoutFont = ui::win32::TextWidth(dc.get(), layout.get(), caption);
  return widths;
}

class NativeLayoutTest : public ::testing::TestWithParam<UINT> {};

TEST_P(NativeLayoutTest, EveryControlIsInPlaceAndEveryCaptionFitsItsButton) {
  const UINT dpi = GetParam();
  auto app = ui::MakeWin32Backend();
  auto form = app->CreateForm(FormProperties());
  for (const LayoutRow& row : FormLayout()) form->Add(row.control);
  HWND window = ui::Win32WindowOf(*form);
  if (GetDpiForWindow(window) != dpi) {
    // As the system tells a window moved to a monitor of this resolution.
    RECT frame{};
    GetWindowRect(window, &frame);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
  }
  const ui::Scaling scaling(dpi, FormProperties().designDpi);
  int boldCaptions = 0;
  for (const auto& control : form->Controls()) {
    HWND handle = ui::Win32HandleOf(*control);
    RECT r{};
    GetWindowRect(handle, &r);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ((ui::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}), scaling.Apply(control->Bounds()))
        << control->Name();
    if (control->Kind() != ui::ControlKind::Button) continue;
    RECT client{};
    GetClientRect(handle, &client);
    const LONG room = client.right - 2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi) - 2;
    const ui::FontSpec& layoutFont = control->OwnFont() ? *control->OwnFont() : FormProperties().font;
    const CaptionWidths widths = Measure(handle, layoutFont, dpi);
    EXPECT_LE(widths.inItsFont, room) << control->Name() << " is clipped";
    if (widths.inLayoutFont <= room) {
      EXPECT_EQ(widths.bold, layoutFont.bold) << control->Name() << " fits in the layout's font but lost it";
    }
    boldCaptions += widths.bold;
  }
  // Only a few long captions give up the bold face.
  EXPECT_GT(boldCaptions, 90);
}

INSTANTIATE_TEST_SUITE_P(Dpi, NativeLayoutTest, ::testing::Values(96u, 120u),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace console
