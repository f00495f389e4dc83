// Owners of the platform's window-system objects (windows, fonts, device
// contexts, loaded modules) and the text conversions at the edge of its
// wide-character API.
// Part of the native window backend; compiled for the platform only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "com/utf.h"

namespace ui::win32 {

template <auto Release>
struct HandleReleaser {
  template <typename H>
  void operator()(H handle) const noexcept {
    Release(handle);
  }
};

// A window that is destroyed with its owner (its children go with it).
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, HandleReleaser<&DestroyWindow>>;

// A font made by CreateFontIndirectW, deleted with its owner. It must outlive
// every window that draws with it.
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, HandleReleaser<&DeleteObject>>;

// Any drawing object (bitmap, brush, font), deleted with its owner.
using GdiObjectHandle = std::unique_ptr<void, HandleReleaser<&DeleteObject>>;

// A memory device context made by CreateCompatibleDC.
using MemoryDcHandle = std::unique_ptr<std::remove_pointer_t<HDC>, HandleReleaser<&DeleteDC>>;

// The device context of a window, released with its owner.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects a drawing object into a device context for its lifetime, then
// puts the one it replaced back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selection() {
    if (old_ != nullptr) SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The width in pixels of `text` drawn in `font` on the device of `dc`.
LONG TextWidth(HDC dc, HFONT font, std::wstring_view text);

// A library loaded by LoadLibraryW, freed with its owner.
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, HandleReleaser<&FreeLibrary>>;

// UTF-8 (the program's text) to the platform's UTF-16 and back.
using com::Narrow;
using com::Wide;

// The text of a window (a control's caption or content).
std::wstring WindowText(HWND window);

}  // namespace ui::win32
