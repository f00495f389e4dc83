// SAFEARRAY: the self-describing multi-dimensional array of automation.
//
// Layout and indexing follow the platform: rgsabound holds the bounds of the
// last dimension first (SafeArrayCreate stores its argument in reverse), an
// index array rgIndices lists dimension 1 first, and dimension 1 varies
// fastest in memory.  Element types: the numeric types, VT_BSTR (strings are
// copied in and out), VT_VARIANT (deep copies), VT_UNKNOWN and VT_DISPATCH
// (counted references) and VT_DECIMAL.
#pragma once

#include <initializer_list>

#include "com/types.h"

#ifndef _WIN32  // the platform's own headers declare these

typedef struct tagSAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_RESERVED 0xF008

extern "C" {

// A new array with zeroed elements; null for cDims 0, an unsupported type or
// no memory.  rgsabound lists dimension 1 first.
SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Descriptor only (the caller sets cbElements and fFeatures, then calls
// SafeArrayAllocData).
HRESULT WINAPI SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut);
HRESULT WINAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);
HRESULT WINAPI SafeArrayAllocData(SAFEARRAY* psa);
// Releases elements, data and descriptor.  Null is S_OK; a locked array
// gives DISP_E_ARRAYISLOCKED and is left intact.
HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa);
HRESULT WINAPI SafeArrayDestroyData(SAFEARRAY* psa);
HRESULT WINAPI SafeArrayDestroyDescriptor(SAFEARRAY* psa);

UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa);
UINT WINAPI SafeArrayGetElemsize(SAFEARRAY* psa);
// nDim counts from 1.  DISP_E_BADINDEX for a dimension out of range,
// E_INVALIDARG for null arguments.
HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// The interface identifier of a VT_UNKNOWN / VT_DISPATCH array
// (E_INVALIDARG when the array carries none).
HRESULT WINAPI SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid);
HRESULT WINAPI SafeArraySetIID(SAFEARRAY* psa, REFGUID guid);

// Copies the element at rgIndices (one index per dimension) into *pv: a new
// BSTR, a VariantCopy (the old content of *pv is ignored) or an AddRef'd
// reference.  DISP_E_BADINDEX for an index out of bounds.
HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Stores a copy of *pv (for VT_BSTR, VT_UNKNOWN and VT_DISPATCH `pv` is the
// BSTR or interface pointer itself) and releases the old element.
HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT WINAPI SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);

HRESULT WINAPI SafeArrayLock(SAFEARRAY* psa);
HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* psa);
HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa);

// Deep copy; a null source gives a null copy and S_OK.
HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
// Deep-copies the elements into a target of the same shape.
HRESULT WINAPI SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget);
// Changes the bounds of the last dimension (rgsabound[0]); elements beyond
// the new end are released, new ones zeroed.
HRESULT WINAPI SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);

}  // extern "C"

#endif  // _WIN32

namespace com {

// The size of one array element of type `vt`; 0 for a type an array cannot hold.
ULONG ElementSizeOf(VARTYPE vt);

// Owns one SAFEARRAY (or none).
class SafeArray {
 public:
  SafeArray() noexcept = default;
  SafeArray(SafeArray&& other) noexcept : a_(other.Detach()) {}
  SafeArray& operator=(SafeArray&& other) noexcept;
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  ~SafeArray();

  // One dimension of `count` elements from `lbound`; throws std::bad_alloc
  // when the array cannot be created.
  static SafeArray CreateVector(VARTYPE vt, LONG lbound, ULONG count);
  // Bounds listed dimension 1 first; throws std::bad_alloc on failure.
  static SafeArray Create(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds);
  // Takes over an array the caller owned.
  static SafeArray Adopt(SAFEARRAY* a) noexcept {
    SafeArray r;
    r.a_ = a;
    return r;
  }
  // Deep copy; throws std::bad_alloc on failure.
  SafeArray Copy() const;

  void Attach(SAFEARRAY* a) noexcept;
  [[nodiscard]] SAFEARRAY* Detach() noexcept {
    SAFEARRAY* a = a_;
    a_ = nullptr;
    return a;
  }
  void Reset() noexcept { Attach(nullptr); }
  SAFEARRAY* Get() const noexcept { return a_; }
  SAFEARRAY** Out() noexcept {
    Reset();
    return &a_;
  }
  explicit operator bool() const noexcept { return a_ != nullptr; }

  // Element type (VT_EMPTY when empty or unknown).
  VARTYPE vt() const noexcept;
  UINT Dims() const noexcept { return a_ ? a_->cDims : 0; }
  // Bounds of dimension `dim` (from 1); 0 and -1 when there is none.
  LONG LBound(UINT dim = 1) const noexcept;
  LONG UBound(UINT dim = 1) const noexcept;

  // One-dimensional access, as SafeArrayPutElement / SafeArrayGetElement.
  HRESULT Put(LONG index, void* value) noexcept;
  HRESULT GetElement(LONG index, void* out) const noexcept;

 private:
  SAFEARRAY* a_ = nullptr;
};

}  // namespace com
