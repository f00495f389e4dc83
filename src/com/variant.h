// VARIANT: the tagged value of automation, with the platform's layout (a
// 16-bit type tag, three reserved words, and an 8- or 16-byte union that
// DECIMAL overlays as a whole), and com::Variant, its owning holder.
#pragma once

#include <string_view>

#include "com/bstr.h"
#include "com/safearray.h"
#include "com/types.h"
#include "com/unknown.h"

#ifndef _WIN32  // the platform's own headers declare these

struct IRecordInfo;

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_STREAM = 66,
  VT_STORAGE = 67,
  VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70,
  VT_CF = 71,
  VT_CLSID = 72,
  VT_VERSIONED_STREAM = 73,
  VT_BSTR_BLOB = 0xfff,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xffff,
  VT_ILLEGALMASKED = 0xfff,
  VT_TYPEMASK = 0xfff
};

struct tagVARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        struct {
          PVOID pvRecord;
          IRecordInfo* pRecInfo;
        };
      };
    };
    DECIMAL decVal;
  };
};
typedef VARIANT* LPVARIANT;
typedef VARIANTARG* LPVARIANTARG;

static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*), "VARIANT has the platform size");

// Accessors of the platform's headers.
#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_UNION(X, Y) ((X)->Y)
#define V_I1(X) V_UNION(X, cVal)
#define V_UI1(X) V_UNION(X, bVal)
#define V_I2(X) V_UNION(X, iVal)
#define V_UI2(X) V_UNION(X, uiVal)
#define V_I4(X) V_UNION(X, lVal)
#define V_UI4(X) V_UNION(X, ulVal)
#define V_I8(X) V_UNION(X, llVal)
#define V_UI8(X) V_UNION(X, ullVal)
#define V_INT(X) V_UNION(X, intVal)
#define V_UINT(X) V_UNION(X, uintVal)
#define V_R4(X) V_UNION(X, fltVal)
#define V_R8(X) V_UNION(X, dblVal)
#define V_CY(X) V_UNION(X, cyVal)
#define V_DATE(X) V_UNION(X, date)
#define V_BSTR(X) V_UNION(X, bstrVal)
#define V_DISPATCH(X) V_UNION(X, pdispVal)
#define V_ERROR(X) V_UNION(X, scode)
#define V_BOOL(X) V_UNION(X, boolVal)
#define V_UNKNOWN(X) V_UNION(X, punkVal)
#define V_ARRAY(X) V_UNION(X, parray)
#define V_BYREF(X) V_UNION(X, byref)
#define V_VARIANTREF(X) V_UNION(X, pvarVal)
#define V_BSTRREF(X) V_UNION(X, pbstrVal)
#define V_I4REF(X) V_UNION(X, plVal)
#define V_ARRAYREF(X) V_UNION(X, pparray)
#define V_DECIMAL(X) ((X)->decVal)

// Flags of VariantChangeType.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

extern "C" {

// Sets vt to VT_EMPTY (the rest is left as it is).
void WINAPI VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, array, interface reference; nothing for
// VT_BYREF) and sets VT_EMPTY.  DISP_E_BADVARTYPE for an unknown type, and
// DISP_E_ARRAYISLOCKED for a locked array (then the variant is unchanged).
HRESULT WINAPI VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies: strings and arrays deeply, interface
// references by AddRef, VT_BYREF values as the same reference.
HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, but a VT_BYREF source is copied as the value it refers to.
HRESULT WINAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts to `vt` (in place when the pointers are equal).  Supported: every
// scalar to VT_BSTR, numbers among each other (DISP_E_OVERFLOW when out of
// range), VT_BSTR to numbers and VT_BOOL, anything to itself.  VT_NULL to
// anything but VT_NULL, and other pairs, give DISP_E_TYPEMISMATCH.
HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                   VARTYPE vt);

}  // extern "C"

#endif  // _WIN32

namespace com {

// Owns the content of one VARIANT.
class Variant {
 public:
  Variant() noexcept { VariantInit(&v_); }
  explicit Variant(LONG value) noexcept;
  explicit Variant(double value) noexcept;
  explicit Variant(bool value) noexcept;
  explicit Variant(std::string_view utf8);
  explicit Variant(const char* utf8) : Variant(std::string_view(utf8 ? utf8 : "")) {}
  explicit Variant(Bstr&& s) noexcept;
  // VT_ARRAY | the array's element type.
  explicit Variant(SafeArray&& a) noexcept;
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { Clear(); }

  // Takes over the content of `v` (which the caller must no longer clear).
  static Variant Adopt(const VARIANT& v) noexcept {
    Variant r;
    r.v_ = v;
    return r;
  }
  // Deep copy (VariantCopy); throws std::bad_alloc when it fails.
  Variant Copy() const;

  void Attach(const VARIANT& v) noexcept {
    Clear();
    v_ = v;
  }
  // Gives the content to the caller and leaves this VT_EMPTY.
  [[nodiscard]] VARIANT Detach() noexcept;
  void Clear() noexcept;
  // For out parameters: clears and returns the VARIANT to fill.
  VARIANT* Out() noexcept {
    Clear();
    return &v_;
  }

  const VARIANT& Get() const noexcept { return v_; }
  VARIANT& Get() noexcept { return v_; }
  VARTYPE vt() const noexcept { return v_.vt; }

 private:
  VARIANT v_{};
};

}  // namespace com
