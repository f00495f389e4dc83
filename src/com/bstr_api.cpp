// The platform's BSTR functions (SysAllocString and friends), for Linux.
#include "com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "com/utf.h"

// Memory layout of a BSTR: [ULONG byte length][characters][2 zero bytes];
// the BSTR points at the first character.  The block is allocated with one
// extra zero byte so that an odd byte length still ends in a whole NUL
// character.
namespace {

constexpr size_t kPrefix = sizeof(ULONG);
// Largest byte length whose block size still fits comfortably in 32 bits.
constexpr UINT kMaxBytes = std::numeric_limits<UINT>::max() - 64;

ULONG* Header(BSTR s) { return reinterpret_cast<ULONG*>(reinterpret_cast<char*>(s) - kPrefix); }

BSTR AllocBytes(const void* data, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  char* block = static_cast<char*>(std::malloc(kPrefix + size_t{bytes} + 3));
  if (!block) return nullptr;
  const ULONG len = bytes;
  std::memcpy(block, &len, kPrefix);
  char* chars = block + kPrefix;
  if (data)
    std::memcpy(chars, data, bytes);
  else
    std::memset(chars, 0, bytes);
  std::memset(chars + bytes, 0, 3);
  return reinterpret_cast<BSTR>(chars);
}

size_t StrLen(const OLECHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

extern "C" {

BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  const size_t n = StrLen(psz);
  if (n > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocBytes(psz, static_cast<UINT>(n * sizeof(OLECHAR)));
}

BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocBytes(strIn, ui * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(StrLen(psz)));
}

INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // Allocating first keeps `psz` valid even when it points into *pbstr.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void WINAPI SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(Header(bstrString));
}

UINT WINAPI SysStringLen(BSTR pbstr) { return pbstr ? *Header(pbstr) / sizeof(OLECHAR) : 0; }

UINT WINAPI SysStringByteLen(BSTR bstr) { return bstr ? *Header(bstr) : 0; }

}  // extern "C"
