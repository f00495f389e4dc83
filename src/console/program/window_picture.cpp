/*
 * Writes pixel arrays as 32-bit BMP files and cuts a screen rectangle out of an X window dump.
 * CutFromXwd already turns the dump's rows into bottom-up 0x00RRGGBB pixels, so its result can go
 * straight to WriteBmp with the frame's width and height. Uniform spots a picture of a single
 * colour.
 */
#include "console/program/window_picture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace console::window_picture {

namespace {

// The dump's header fields are always big-endian whatever the dump's pixel byte order: bytes 00 00
// 00 07 give 7.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

// An empty vector never enters the loop, so front() is not called and the result is true.
bool Uniform(const std::vector<DWORD>& pixels) {
  for (DWORD p : pixels) {
    if (p != pixels.front()) return false;
  }
  return true;
}

bool WriteBmp(const std::wstring& path, int width, int height, const std::vector<DWORD>& bottomUpPixels) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // positive: rows bottom-up, as most readers expect
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  // The byte count comes from the vector, not from width and height, so the caller must pass
  // exactly width*height pixels: 100x50 gives 20000 bytes.
  const DWORD pixelBytes = static_cast<DWORD>(bottomUpPixels.size() * sizeof(DWORD));
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The pixels follow the two headers directly, 14 + 40 = 54 bytes into the file.
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + pixelBytes;
  std::ofstream out{std::filesystem::path(path), std::ios::binary};
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(bottomUpPixels.data()), pixelBytes);
  // A file that failed to open also fails every write, so this one test covers both.
  return static_cast<bool>(out);
}

std::optional<std::vector<DWORD>> CutFromXwd(const std::vector<unsigned char>& dump, const RECT& frame,
                                             std::string& problem) {
  // The header: 25 big-endian 32-bit fields, then the window's name.
  enum Field { kHeaderSize = 0, kVersion = 1, kFormat = 2, kWidth = 4, kHeight = 5, kByteOrder = 7,
               kBitsPerPixel = 11, kBytesPerLine = 12, kColours = 19, kFieldCount = 25 };
  // The 25 fields need 100 bytes before any of them can be read.
  if (dump.size() < kFieldCount * 4) {
    problem = "the dump is shorter than its header";
    return std::nullopt;
  }
  auto field = [&](Field f) { return BigEndian32(dump.data() + 4 * f); };
  constexpr uint32_t kZPixmap = 2;
  const size_t width = field(kWidth), height = field(kHeight), stride = field(kBytesPerLine);
  // 24 bits give 3 bytes per pixel and 32 give 4; any other depth is refused below.
  const size_t bytesPerPixel = field(kBitsPerPixel) / 8;
  if (field(kVersion) != 7 || field(kFormat) != kZPixmap || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
      stride < width * bytesPerPixel) {
    using std::to_string;
    problem = "a dump of version " + to_string(field(kVersion)) + ", format " + to_string(field(kFormat)) + ", " +
              to_string(field(kBitsPerPixel)) + " bits per pixel, " + to_string(stride) + " bytes per row of " +
              to_string(width) + "; expected version 7, ZPixmap, 24 or 32 bits per pixel";
    return std::nullopt;
  }
  // The header size includes the window's name, and a colour map of 12-byte entries follows it: a
  // 104-byte header with no colours puts the pixels at byte 104.
  const size_t pixelsAt = size_t{field(kHeaderSize)} + size_t{field(kColours)} * 12;  // 12 bytes per colour
  const bool mostSignificantFirst = field(kByteOrder) == 1;
  // Both the frame and every row of the screen must lie inside the dump before any pixel is read.
  if (frame.left < 0 || frame.top < 0 || static_cast<size_t>(frame.right) > width ||
      static_cast<size_t>(frame.bottom) > height || pixelsAt + stride * height > dump.size()) {
    using std::to_string;
    problem = "the form " + to_string(frame.left) + "," + to_string(frame.top) + "-" + to_string(frame.right) + "," +
              to_string(frame.bottom) + " is not inside the " + to_string(width) + "x" + to_string(height) +
              " screen of the dump";
    return std::nullopt;
  }
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  std::vector<DWORD> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = dump.data() + pixelsAt + stride * static_cast<size_t>(frame.top + y);
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = row + bytesPerPixel * static_cast<size_t>(frame.left + x);
      DWORD value = 0;
      for (size_t byte = 0; byte < bytesPerPixel; ++byte) {
        // With 4 bytes most significant first, byte 0 fills bits 24-31; least significant first,
        // it fills bits 0-7.
        const size_t significance = mostSignificantFirst ? bytesPerPixel - 1 - byte : byte;
        value |= DWORD{p[byte]} << (8 * significance);
      }
      // Row y from the top goes to row h-1-y, so for h = 3 the top row lands at index 2*w; the
      // mask drops the fourth byte.
      pixels[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = value & 0xFFFFFF;
    }
  }
  return pixels;
}

}  // namespace console::window_picture
