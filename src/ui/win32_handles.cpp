/*
 * Reads a window's wide text and measures a text's pixel width in a font.
 */
#include "ui/win32_handles.h"

namespace ui::win32 {

std::wstring WindowText(HWND window) {
  // One extra slot for the terminator; resizing keeps only the characters copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

LONG TextWidth(HDC dc, HFONT font, std::wstring_view text) {
  Selection selected(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace ui::win32
