// Base types of the component layer, with the names, sizes and layouts that
// the platform's automation headers give them.  Everything above this layer
// uses these names, so it also builds against the real platform headers,
// which are the ones used on the platform itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef _WIN32

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#else

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char CHAR;
typedef float FLOAT;
typedef double DOUBLE;
typedef int BOOL;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::size_t SIZE_T;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Calling-convention markers: meaningful on the platform, empty here.
#define STDMETHODCALLTYPE
#define WINAPI
#define STDAPICALLTYPE

typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Days since 30 December 1899; the fraction is the time of day.
typedef double DATE;

// Currency: a 64-bit integer scaled by 10 000.
typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
} CY;

// 96-bit integer with a decimal scale (0..28) and a sign byte.
typedef struct tagDEC {
  USHORT wReserved;
  union {
    struct {
      BYTE scale;
      BYTE sign;
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
} DECIMAL;
#define DECIMAL_NEG ((BYTE)0x80)

typedef LONG SCODE;
typedef int32_t HRESULT;

// Wide characters of automation are UTF-16 code units on every platform.
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
// A literal of automation characters: OLESTR("text").
#define OLESTR(str) u##str

typedef struct _GUID {
  ULONG Data1;
  USHORT Data2;
  USHORT Data3;
  BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

typedef unsigned short VARTYPE;
typedef DWORD LCID;
typedef LONG DISPID;
typedef DISPID MEMBERID;

#define LOCALE_SYSTEM_DEFAULT ((LCID)0x0800)
#define LOCALE_USER_DEFAULT ((LCID)0x0400)
#define LOCALE_NEUTRAL ((LCID)0x0000)

static_assert(sizeof(CY) == 8, "CY is 8 bytes");
static_assert(sizeof(DECIMAL) == 16, "DECIMAL is 16 bytes");
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(OLECHAR) == 2, "OLECHAR is a UTF-16 code unit");

#endif  // _WIN32

namespace com {

// Automation characters are UTF-16 code units everywhere, but the platform
// spells them wchar_t and this project's text code char16_t: these views
// cross between the two without copying.
static_assert(sizeof(OLECHAR) == sizeof(char16_t), "OLECHAR is a UTF-16 code unit");
inline const char16_t* AsUtf16(const OLECHAR* s) noexcept { return reinterpret_cast<const char16_t*>(s); }
inline char16_t* AsUtf16(OLECHAR* s) noexcept { return reinterpret_cast<char16_t*>(s); }
inline const OLECHAR* AsOle(const char16_t* s) noexcept { return reinterpret_cast<const OLECHAR*>(s); }
inline OLECHAR* AsOle(char16_t* s) noexcept { return reinterpret_cast<OLECHAR*>(s); }
inline std::u16string_view Utf16View(const OLECHAR* s, size_t length) noexcept { return {AsUtf16(s), length}; }

}  // namespace com
