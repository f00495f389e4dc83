// Owners of the platform's window-system objects (windows, fonts, loaded
// modules) and the text conversions at the edge of its wide-character API.
// Part of the native window backend; compiled for the platform only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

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
struct FontDeleter {
  void operator()(HFONT font) const noexcept { DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// A library loaded by LoadLibraryW, freed with its owner.
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, HandleReleaser<&FreeLibrary>>;

// UTF-8 (the program's text) to the platform's UTF-16 and back.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The text of a window (a control's caption or content).
std::wstring WindowText(HWND window);

}  // namespace ui::win32
