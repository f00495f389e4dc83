// com::Variant, the owning holder of one VARIANT.
#include "com/variant.h"

#include <cstring>
#include <new>
#include <string>

#include "com/hresult.h"
#include "com/safearray.h"
#include "com/utf.h"
#include "com/variant_detail.h"

namespace com {

Variant::Variant(LONG value) noexcept {
  v_.vt = VT_I4;
  v_.lVal = value;
}

Variant::Variant(double value) noexcept {
  v_.vt = VT_R8;
  v_.dblVal = value;
}

Variant::Variant(bool value) noexcept {
  v_.vt = VT_BOOL;
  v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(std::string_view utf8) : Variant(Bstr(utf8)) {}

Variant::Variant(Bstr&& s) noexcept {
  v_.vt = VT_BSTR;
  v_.bstrVal = s.Detach();
}

Variant::Variant(SafeArray&& a) noexcept {
  if (!a) return;
  v_.vt = static_cast<VARTYPE>(VT_ARRAY | a.vt());
  v_.parray = a.Detach();
}

Variant::Variant(Variant&& other) noexcept : v_(other.Detach()) {}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) Attach(other.Detach());
  return *this;
}

Variant Variant::Copy() const {
  Variant r;
  if (FAILED(VariantCopy(&r.v_, const_cast<VARIANT*>(&v_)))) throw std::bad_alloc();
  return r;
}

VARIANT Variant::Detach() noexcept {
  VARIANT v = v_;
  std::memset(&v_, 0, sizeof v_);
  return v;
}

void Variant::Clear() noexcept {
  if (FAILED(VariantClear(&v_))) {
    // A locked array or an unknown type cannot be released; forget it
    // rather than keep a value this holder can never free.
    std::memset(&v_, 0, sizeof v_);
  }
}

}  // namespace com
