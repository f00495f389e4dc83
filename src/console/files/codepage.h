// Conversion between the console's text (UTF-8) and the bytes of a platform
// code page (1250, 1252, ..., 65001 for UTF-8): through the C library's iconv
// (codepage.cpp), or on the platform through its own conversions
// (codepage_windows.cpp).
#pragma once

#include <string>
#include <string_view>

namespace console {

inline constexpr int kUtf8CodePage = 65001;

#ifndef _WIN32
// The iconv name of `codePage`: "UTF-8" for 65001, "UTF-16LE"/"UTF-16BE" for
// 1200/1201, "ISO-8859-N" for 28591..28606, "ASCII" for 20127, "CPnnn"
// otherwise.
std::string IconvName(int codePage);
#endif

// True when text can be converted to and from `codePage`.
bool IsCodePageSupported(int codePage);

// `utf8` in `codePage`. A character the code page cannot represent becomes
// the platform's default character '?' (one per character, no best-fit
// replacement). Throws com::Error "Code page N is not supported" when iconv
// does not know the code page.
std::string EncodeFromUtf8(std::string_view utf8, int codePage);

// Bytes in `codePage` as UTF-8. A byte sequence that is invalid in the code
// page becomes U+FFFD, one per byte. Throws com::Error as EncodeFromUtf8.
std::string DecodeToUtf8(std::string_view bytes, int codePage);

}  // namespace console
