// Conversion between UTF-8 (the text of this program) and UTF-16 (the text of
// automation strings), by the project's one codec.
#pragma once

#include <string>
#include <string_view>

#include "base/utf.h"

namespace com {

using base::Utf16ToUtf8;
using base::Utf8ToUtf16;

#ifdef _WIN32
// The platform's wide strings hold the same UTF-16 code units.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline std::wstring Wide(std::string_view utf8) {
  std::u16string utf16 = Utf8ToUtf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}
inline std::string Narrow(std::wstring_view utf16) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}
#endif

}  // namespace com
