// The variant core of the platform's API, for Linux: which types a VARIANT
// may carry, VariantInit, VariantClear, VariantCopy, VariantCopyInd and
// VariantChangeType. Conversions, decimals and dates live beside it.
#include "com/variant.h"

#include <cstring>
#include <new>
#include <string>

#include "com/hresult.h"
#include "com/safearray.h"
#include "com/utf.h"
#include "com/variant_detail.h"

namespace {

// ---------------------------------------------------------------- types --

bool IsValidBaseType(VARTYPE t) {
  // Accepts everything up to VT_DECIMAL, the run from VT_I1 to VT_UINT, and VT_RECORD; any other
  // tag, such as VT_VOID in the tests, is rejected.
  return (t <= VT_DECIMAL) || (t >= VT_I1 && t <= VT_UINT) || t == VT_RECORD;
}

// Types a VARIANT may carry: a valid base type, optionally VT_ARRAY and/or
// VT_BYREF, never an array of VT_EMPTY or VT_NULL nor a reference to them.
bool IsValidVariantType(VARTYPE vt) {
  // Vectors and reserved bits are refused before the base type is looked at, whatever it is.
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (!IsValidBaseType(base)) return false;
  if ((vt & (VT_ARRAY | VT_BYREF)) && (base == VT_EMPTY || base == VT_NULL)) return false;
  return true;
}

}  // namespace

using com::variant_detail::Convert;

extern "C" {

// Only the tag is written; the payload keeps whatever bytes it held, and a null pointer is
// ignored.
void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (pvarg) pvarg->vt = VT_EMPTY;
}

// References own nothing, so only a by-value array, BSTR or interface is freed, and every other
// type just has its tag reset. A failed SafeArrayDestroy returns early and leaves the tag
// unchanged.
HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

// Builds the new value in a local copy and clears the destination only after that succeeds, so a
// failed copy leaves the destination untouched. References are copied as pointers, not followed.
HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy = *pvargSrc;
  const VARTYPE vt = pvargSrc->vt;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      // Any SafeArrayCopy failure is reported as E_OUTOFMEMORY.
      if (FAILED(SafeArrayCopy(pvargSrc->parray, &copy.parray))) return E_OUTOFMEMORY;
    } else if (vt == VT_BSTR) {
      BSTR s = pvargSrc->bstrVal;
      // Copies by byte length rather than up to a terminator, so embedded null characters survive,
      // as in the tests' u"a\0b".
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (copy.punkVal) copy.punkVal->AddRef();
    } else if (vt == VT_RECORD) {
      return DISP_E_BADVARTYPE;
    }
  }
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination keeps its old value, so the fresh copy has to be freed here.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

// Follows one level of reference: the referred value is placed in a borrowed view, and VariantCopy
// then makes the owned deep copy that goes into the destination.
HRESULT WINAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!pvargSrc->byref) return E_INVALIDARG;
  const VARTYPE vt = pvargSrc->vt & ~VT_BYREF;
  // The value referred to, viewed as a (borrowed) plain variant.
  VARIANT view;
  std::memset(&view, 0, sizeof view);
  if (vt == VT_VARIANT) {
    // A referred variant must hold a value itself, so a chain of references is refused.
    if (pvargSrc->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    view = *pvargSrc->pvarVal;
  } else if (vt == VT_DECIMAL) {
    view.decVal = *pvargSrc->pdecVal;
    view.vt = VT_DECIMAL;
  } else if (vt & VT_ARRAY) {
    view.vt = vt;
    view.parray = *pvargSrc->pparray;
  } else if (vt == VT_BSTR) {
    view.vt = vt;
    view.bstrVal = *pvargSrc->pbstrVal;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    view.vt = vt;
    view.punkVal = *pvargSrc->ppunkVal;
  } else if (ULONG size = com::ElementSizeOf(vt); size && size <= sizeof view.llVal) {
    view.vt = vt;
    std::memcpy(&view.llVal, pvargSrc->byref, size);
  } else {
    return DISP_E_BADVARTYPE;
  }
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &view);
  if (FAILED(hr)) return hr;
  // A reference owns nothing, so an in-place copy need not clear first.
  if (pvarDest != pvargSrc) {
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
      VariantClear(&copy);
      return hr;
    }
  }
  *pvarDest = copy;
  return S_OK;
}

// Takes an owned, dereferenced copy of the source first, so the source and destination may be the
// same variant. The destination is cleared and overwritten only after the conversion succeeds;
// otherwise it keeps its old value.
HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                   VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  // The target must be a plain type or an array of one, because references and records are never
  // produced.
  if ((vt & VT_BYREF) || !IsValidVariantType(vt) || vt == VT_RECORD) return DISP_E_BADVARTYPE;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  // Convert expects an empty out, and a zeroed VARIANT reads as VT_EMPTY.
  std::memset(&result, 0, sizeof result);
  hr = Convert(value, lcid, wFlags, vt, &result);
  VariantClear(&value);
  if (FAILED(hr)) {
    // Releases anything Convert may have stored before it failed.
    VariantClear(&result);
    return hr;
  }
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  // Same as the Ex form, using the user's default locale.
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

}  // extern "C"
