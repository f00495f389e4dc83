// Code pages on the platform: its own MultiByteToWideChar and
// WideCharToMultiByte, with UTF-16 (1200, 1201) done here since the system
// converts those only as wide text.
#include <windows.h>

#include <climits>
#include <string>

#include "base/utf.h"
#include "com/olecheck.h"
#include "console/files/codepage.h"

namespace console {

namespace {

constexpr int kUtf16Le = 1200;
constexpr int kUtf16Be = 1201;

[[noreturn]] void ThrowUnsupported(int codePage) {
  throw com::Error("Code page " + std::to_string(codePage) + " is not supported");
}

// The system converts lengths that fit an int.
int CheckedLength(size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) throw com::Error("The text is too long to convert (more than 2 GB)");
  return static_cast<int>(size);
}

std::string Utf16Bytes(const std::u16string& text, bool bigEndian) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const char low = static_cast<char>(text[i] & 0xFF);
    const char high = static_cast<char>(text[i] >> 8);
    bytes[2 * i] = bigEndian ? high : low;
    bytes[2 * i + 1] = bigEndian ? low : high;
  }
  return bytes;
}

}  // namespace

bool IsCodePageSupported(int codePage) {
  return codePage == kUtf16Le || codePage == kUtf16Be || (codePage > 0 && IsValidCodePage(static_cast<UINT>(codePage)));
}

std::string EncodeFromUtf8(std::string_view utf8, int codePage) {
  if (!IsCodePageSupported(codePage)) ThrowUnsupported(codePage);
  const std::u16string wide = base::Utf8ToUtf16(utf8);
  if (codePage == kUtf16Le || codePage == kUtf16Be) return Utf16Bytes(wide, codePage == kUtf16Be);
  if (wide.empty()) return {};
  const wchar_t* units = reinterpret_cast<const wchar_t*>(wide.data());
  const int length = CheckedLength(wide.size());
  // No best-fit letters: a character the code page lacks becomes '?'. The
  // UTF-8 code page takes neither flag nor default character.
  const bool utf8Target = codePage == kUtf8CodePage;
  const DWORD flags = utf8Target ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = utf8Target ? nullptr : "?";
  const UINT page = static_cast<UINT>(codePage);
  const int size = WideCharToMultiByte(page, flags, units, length, nullptr, 0, fallback, nullptr);
  if (size <= 0) ThrowUnsupported(codePage);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(page, flags, units, length, bytes.data(), size, fallback, nullptr);
  return bytes;
}

std::string DecodeToUtf8(std::string_view bytes, int codePage) {
  if (!IsCodePageSupported(codePage)) ThrowUnsupported(codePage);
  if (codePage == kUtf16Le || codePage == kUtf16Be) return base::Utf16BytesToUtf8(bytes, codePage == kUtf16Be);
  if (bytes.empty()) return {};
  const UINT page = static_cast<UINT>(codePage);
  const int length = CheckedLength(bytes.size());
  // Without MB_ERR_INVALID_CHARS an invalid sequence becomes U+FFFD.
  const int size = MultiByteToWideChar(page, 0, bytes.data(), length, nullptr, 0);
  if (size <= 0) ThrowUnsupported(codePage);
  std::u16string wide(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(page, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(wide.data()), size);
  return base::Utf16ToUtf8(wide);
}

}  // namespace console
