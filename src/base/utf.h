// The one UTF-8 / UTF-16 codec of the project: UTF-8 is the text of this
// program, UTF-16 that of automation strings and of some document files.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Invalid or truncated sequences become U+FFFD; never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD; never fails.
std::string Utf16ToUtf8(std::u16string_view utf16);

// UTF-16 code units stored as bytes in the given order, as UTF-8: unpaired
// surrogates and a lone last byte become U+FFFD; never fails.
std::string Utf16BytesToUtf8(std::string_view bytes, bool big_endian);

}  // namespace base
