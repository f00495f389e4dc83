// BSTR: the length-prefixed UTF-16 string of automation.  The 4 bytes before
// the first character hold the length in bytes; a NUL follows the last
// character; embedded NULs are allowed.  A null BSTR is the empty string.
#pragma once

#include <string>
#include <string_view>

#include "com/types.h"

#ifndef _WIN32  // the platform's own headers declare these

extern "C" {

// Copies a NUL-terminated string.  Null in gives null out; null on failure.
BSTR WINAPI SysAllocString(const OLECHAR* psz);
// Allocates `ui` characters, copied from `strIn` when it is not null (else
// zero-filled).  Null on failure.
BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// Allocates `len` bytes, copied from `psz` when it is not null (else
// zero-filled); the length may be odd.  Null on failure.
BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replaces *pbstr with a copy of `psz`.  TRUE on success, FALSE on failure
// (then *pbstr is unchanged).
INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
// Frees a BSTR; null is ignored.
void WINAPI SysFreeString(BSTR bstrString);
// Characters (byte length / 2); 0 for null.
UINT WINAPI SysStringLen(BSTR pbstr);
// Bytes; 0 for null.
UINT WINAPI SysStringByteLen(BSTR bstr);

}  // extern "C"

#endif  // _WIN32

namespace com {

std::string BstrToUtf8(BSTR s);

// Owns one BSTR (or none, which reads as the empty string).
class Bstr {
 public:
  Bstr() noexcept = default;
  explicit Bstr(std::string_view utf8);
  explicit Bstr(const char* utf8) : Bstr(std::string_view(utf8 ? utf8 : "")) {}
  explicit Bstr(std::u16string_view utf16);
  Bstr(Bstr&& other) noexcept : s_(other.Detach()) {}
  Bstr& operator=(Bstr&& other) noexcept;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr();

  // Takes over a BSTR the caller owned.
  static Bstr Adopt(BSTR s) noexcept {
    Bstr b;
    b.s_ = s;
    return b;
  }
  // A new BSTR with the same characters (a null one stays null).
  Bstr Copy() const;

  void Attach(BSTR s) noexcept;
  [[nodiscard]] BSTR Detach() noexcept {
    BSTR s = s_;
    s_ = nullptr;
    return s;
  }
  void Reset() noexcept { Attach(nullptr); }
  BSTR Get() const noexcept { return s_; }
  // For out parameters: frees the current string and returns its slot.
  BSTR* Out() noexcept {
    Reset();
    return &s_;
  }

  UINT Length() const noexcept { return SysStringLen(s_); }
  bool Empty() const noexcept { return Length() == 0; }
  std::u16string_view View() const noexcept { return s_ ? Utf16View(s_, Length()) : std::u16string_view(); }
  std::string ToUtf8() const { return BstrToUtf8(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace com
