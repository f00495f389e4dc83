// The box for a message too long for the system's message box: a modal
// dialog with the whole text in a read-only, scrollable text field and one
// OK button, so that a long server message is never cut and the box stays
// within the screen. Part of the native window backend.
#pragma once

#include <windows.h>

#include <string_view>

namespace ui::win32 {

// Shows `text` (line breaks CR LF, lone CR or lone LF) with `title` as
// caption and the error icon when `error`; returns true when the user closed
// it, false when the system could not show it.
bool ShowTextBox(HWND owner, std::wstring_view title, std::wstring_view text, bool error);

}  // namespace ui::win32
