// The native window backend of the platform: forms are top-level windows of
// the platform's own controls, the message loop is the platform's. Part of
// library vostel_ui_win32, built for the platform only.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/backend.h"

namespace ui {

// The backend of the calling thread, which must be the thread that runs the
// message loop and (for the console) the COM apartment. It loads the panel's
// rich-edit library and registers the form's window class, and asks for
// per-monitor DPI awareness (version 2) when the program's manifest has not
// declared it. Throws ui::Error when the platform refuses any of this.
std::unique_ptr<Backend> MakeWin32Backend();

// The windows behind a native form and its controls, for tests and for code
// that needs the platform's API itself (nullptr when the form or control is
// not a native one).
HWND Win32WindowOf(const Form& form);
HWND Win32HandleOf(const Control& control);

}  // namespace ui
