// GUID comparison, text form and parsing.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "com/types.h"

#ifndef _WIN32  // the platform's own headers declare these

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

extern "C" {

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and a NUL into `lpsz`.
// Returns the characters written including the NUL (39), or 0 when
// `cchMax` is too small.
int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

// Parses the braced text form.  A null string gives CLSID_NULL.  Returns
// S_OK, CO_E_CLASSSTRING for malformed text, E_INVALIDARG for a null output.
HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);

// As CLSIDFromString, but malformed text gives E_INVALIDARG.
HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

// Returns the braced text in a CoTaskMemAlloc block the caller frees with
// CoTaskMemFree.  E_OUTOFMEMORY, E_INVALIDARG for a null output.
HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);

}  // extern "C"

#endif  // _WIN32

namespace com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string GuidToString(const GUID& guid);

// Accepts the 36-character form with or without braces, in any case.
// Returns false (and leaves *out unchanged) for anything else.
bool ParseGuid(std::string_view text, GUID* out);

namespace detail {

constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

constexpr uint64_t HexField(std::string_view s, size_t pos, size_t digits) {
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    int d = HexDigit(s[pos + i]);
    if (d < 0) throw std::invalid_argument("GUID text has a non-hex digit");
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return v;
}

}  // namespace detail

// For declaring GUID constants from their text form:
//   inline constexpr CLSID CLSID_X = com::MakeGuid("{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
// Malformed text does not compile in a constant expression (throws otherwise).
constexpr GUID MakeGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    throw std::invalid_argument("GUID text is not in the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
  GUID g{};
  g.Data1 = static_cast<ULONG>(detail::HexField(text, 0, 8));
  g.Data2 = static_cast<USHORT>(detail::HexField(text, 9, 4));
  g.Data3 = static_cast<USHORT>(detail::HexField(text, 14, 4));
  g.Data4[0] = static_cast<BYTE>(detail::HexField(text, 19, 2));
  g.Data4[1] = static_cast<BYTE>(detail::HexField(text, 21, 2));
  for (size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(detail::HexField(text, 24 + 2 * i, 2));
  return g;
}

}  // namespace com
