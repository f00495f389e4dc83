// The platform's GUID text functions (StringFromGUID2, CLSIDFromString, ...), for Linux.
#include "com/guid.h"

#include <cstdio>

#include "com/hresult.h"
#include "com/taskmem.h"

namespace {

constexpr int kGuidChars = 38;  // with braces, without the NUL

// Null gives an empty view instead of a read through a null pointer.
std::u16string_view ViewOf(LPCOLESTR s) {
  return s ? std::u16string_view(s) : std::u16string_view();
}

// Only braced text of exactly 38 plain ASCII characters is a GUID string
// for the platform's parsers.
bool ParseBraced(std::u16string_view text, GUID* out) {
  if (text.size() != kGuidChars || text.front() != u'{' || text.back() != u'}') return false;
  std::string ascii;
  for (char16_t c : text) {
    // Characters above 0x7F fail here, before narrowing to char could make one look like an ASCII
    // hex digit.
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  return com::ParseGuid(ascii, out);
}

HRESULT StringFromGuidAlloc(REFGUID guid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  StringFromGUID2(guid, *out, kGuidChars + 1);
  return S_OK;
}

}  // namespace

extern "C" {

int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // Shorter buffers get nothing written and a return of 0.
  if (!lpsz || cchMax < kGuidChars + 1) return 0;
  const std::string text = com::GuidToString(rguid);
  // GuidToString writes only ASCII, so each char widens to the same code unit.
  for (int i = 0; i < kGuidChars; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  lpsz[kGuidChars] = 0;
  return kGuidChars + 1;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  // A null string is not malformed: it gives CLSID_NULL and S_OK.
  if (!lpsz) {
    *pclsid = CLSID_NULL;
    return S_OK;
  }
  return ParseBraced(ViewOf(lpsz), pclsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  // Same parse as CLSIDFromString; only the failure code differs.
  return ParseBraced(ViewOf(lpsz), lpiid) ? S_OK : E_INVALIDARG;
}

HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return StringFromGuidAlloc(rclsid, lplpsz); }

HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromGuidAlloc(rclsid, lplpsz); }

}  // extern "C"
