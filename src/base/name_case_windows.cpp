// Case folding and the folder search on the platform, whose file systems
// already compare names without letter case: the system's invariant case
// mappings fold, and a name is found when the system finds it.
#include <windows.h>

#include "base/name_case.h"
#include "base/name_case_platform.h"
#include "base/utf.h"

namespace base {

namespace detail {

char32_t SimpleCaseFold(char32_t code) {
  wchar_t units[2];
  int count = 0;
  if (code < 0x10000) {
    units[count++] = static_cast<wchar_t>(code);
  } else {
    units[count++] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
    units[count++] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
  // Upper case first, then lower, so that letters with several lower forms
  // (final sigma) meet. A mapping that changes the length is not a simple
  // folding: the character stays as it is.
  wchar_t upper[2];
  wchar_t folded[2];
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, units, count, upper, 2, nullptr, nullptr, 0) != count ||
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, upper, count, folded, 2, nullptr, nullptr, 0) != count)
    return code;
  if (count == 1) return folded[0];
  return 0x10000 + ((static_cast<char32_t>(folded[0]) - 0xD800) << 10) + (static_cast<char32_t>(folded[1]) - 0xDC00);
}

}  // namespace detail

std::optional<std::string> FindNameInFolder(const std::string& folder, std::string_view name) {
  if (name == "." || name == "..") return std::string(name);
  const std::string path = (folder.empty() ? std::string() : folder + "\\") + std::string(name);
  const std::u16string wide = Utf8ToUtf16(path);
  if (GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str())) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return std::string(name);
}

}  // namespace base
