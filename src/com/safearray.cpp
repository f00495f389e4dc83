// com::SafeArray, the owning holder of one SAFEARRAY, and element sizes.
#include "com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "com/bstr.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "com/unknown.h"
#include "com/variant.h"

namespace com {

SafeArray& SafeArray::operator=(SafeArray&& other) noexcept {
  // Attach destroys the array held so far and takes other's; Detach leaves other empty.
  if (this != &other) Attach(other.Detach());
  return *this;
}

// Reset goes through Attach, so destruction follows the same rules as replacing the array.
SafeArray::~SafeArray() { Reset(); }

void SafeArray::Attach(SAFEARRAY* a) noexcept {
  SAFEARRAY* old = a_;
  a_ = a;
  // The check old != a keeps re-attaching the array already held from destroying it.
  if (old && old != a) {
    // An array still locked by someone is left alone rather than freed
    // under them; the platform does the same (DISP_E_ARRAYISLOCKED).
    SafeArrayDestroy(old);
  }
}

SafeArray SafeArray::CreateVector(VARTYPE vt, LONG lbound, ULONG count) {
  SAFEARRAY* a = SafeArrayCreateVector(vt, lbound, count);
  // Every null result becomes std::bad_alloc, including an unsupported element type.
  if (!a) throw std::bad_alloc();
  return Adopt(a);
}

SafeArray SafeArray::Create(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds) {
  // initializer_list storage is contiguous but const, and the C function takes a non-const
  // pointer. An empty list asks for zero dimensions, which yields null and so bad_alloc.
  SAFEARRAY* a = SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), const_cast<SAFEARRAYBOUND*>(bounds.begin()));
  if (!a) throw std::bad_alloc();
  return Adopt(a);
}

SafeArray SafeArray::Copy() const {
  SAFEARRAY* copy = nullptr;
  // An empty holder copies to null with S_OK, giving another empty holder instead of throwing.
  if (FAILED(SafeArrayCopy(a_, &copy))) throw std::bad_alloc();
  return Adopt(copy);
}

VARTYPE SafeArray::vt() const noexcept {
  VARTYPE t = VT_EMPTY;
  // A failed type query is reported as VT_EMPTY, the same as having no array.
  if (a_ && FAILED(SafeArrayGetVartype(a_, &t))) t = VT_EMPTY;
  return t;
}

LONG SafeArray::LBound(UINT dim) const noexcept {
  LONG b = 0;
  // With no array or a bad dimension, 0 and -1 make UBound - LBound + 1 come out as zero elements.
  return a_ && SUCCEEDED(SafeArrayGetLBound(a_, dim, &b)) ? b : 0;
}

LONG SafeArray::UBound(UINT dim) const noexcept {
  LONG b = -1;
  return a_ && SUCCEEDED(SafeArrayGetUBound(a_, dim, &b)) ? b : -1;
}

// The single index is passed by address as a one-element index list, so this suits only
// one-dimensional arrays.
HRESULT SafeArray::Put(LONG index, void* value) noexcept { return SafeArrayPutElement(a_, &index, value); }

HRESULT SafeArray::GetElement(LONG index, void* out) const noexcept { return SafeArrayGetElement(a_, &index, out); }

ULONG ElementSizeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_INT_PTR:
    case VT_UINT_PTR:
      // These are stored as pointers, so their size follows the build's pointer width.
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    default:
      // 0 marks a type this switch does not size.
      return 0;
  }
}

}  // namespace com
