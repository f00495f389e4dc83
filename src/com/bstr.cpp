// com::Bstr, the owning holder of one BSTR.
#include "com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "com/utf.h"

namespace com {

std::string BstrToUtf8(BSTR s) { return s ? Utf16ToUtf8(Utf16View(s, SysStringLen(s))) : std::string(); }

namespace {

BSTR AllocOrThrow(std::u16string_view s) {
  // Lengths a BSTR's 32-bit byte count cannot hold are refused before the call.
  if (s.size() > (std::numeric_limits<UINT>::max() - 64) / sizeof(OLECHAR)) throw std::bad_alloc();
  BSTR b = SysAllocStringLen(AsOle(s.data()), static_cast<UINT>(s.size()));
  if (!b) throw std::bad_alloc();
  return b;
}

}  // namespace

Bstr::Bstr(std::string_view utf8) : s_(AllocOrThrow(Utf8ToUtf16(utf8))) {}

Bstr::Bstr(std::u16string_view utf16) : s_(AllocOrThrow(utf16)) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  if (this != &other) Attach(other.Detach());
  return *this;
}

Bstr::~Bstr() { SysFreeString(s_); }

Bstr Bstr::Copy() const {
  if (!s_) return Bstr();
  BSTR b = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s_), SysStringByteLen(s_));
  if (!b) throw std::bad_alloc();
  return Adopt(b);
}

void Bstr::Attach(BSTR s) noexcept {
  BSTR old = s_;
  s_ = s;
  if (old != s) SysFreeString(old);
}

}  // namespace com
