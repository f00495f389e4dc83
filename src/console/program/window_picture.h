// Pictures of the console's window for the window test's artefacts: 32-bit
// BMP files, and the form cut out of an X server's screen dump (xwd), which
// is how the test gets a true picture of another program's window under
// Wine.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace console::window_picture {

// Whether every pixel has the same colour: a picture of nothing.
bool Uniform(const std::vector<DWORD>& pixels);

// Writes `bottomUpPixels` (0x00RRGGBB, the last row first) as a 32-bit BMP
// file; false when it cannot be written.
bool WriteBmp(const std::wstring& path, int width, int height, const std::vector<DWORD>& bottomUpPixels);

// The pixels of `frame` (screen coordinates) from an X window dump of a
// true-colour screen (24 or 32 bits per pixel, rows padded to their stated
// length), as bottom-up 0x00RRGGBB rows; nothing, with `problem` saying why,
// when the dump is not of that kind or does not hold the frame.
std::optional<std::vector<DWORD>> CutFromXwd(const std::vector<unsigned char>& dump, const RECT& frame,
                                             std::string& problem);

}  // namespace console::window_picture
