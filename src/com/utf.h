// Conversion between UTF-8 (the text of this program) and UTF-16 (the text of
// automation strings).
#pragma once

#include <string>
#include <string_view>

namespace com {

// Invalid or truncated sequences become U+FFFD; never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD; never fails.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace com
