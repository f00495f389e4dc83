#include "server/object/arguments.h"

namespace server {

namespace {

TextListArg Refused(std::string error) {
  TextListArg r;
  r.error = std::move(error);
  return r;
}

std::string TypeName(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return "gol";
    case VT_NULL: return "Null";
    case VT_I2: case VT_I4: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: return "numar intreg";
    case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL: return "numar";
    case VT_DATE: return "data";
    case VT_BSTR: return "text";
    case VT_BOOL: return "boolean";
    case VT_DISPATCH: case VT_UNKNOWN: return "obiect";
    case VT_VARIANT: return "variant";
    default: return "tipul " + std::to_string(vt);
  }
}

}  // namespace

TextListArg ReadTextListArg(const VARIANT& arg) {
  const VARIANT* v = &arg;
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    if (!v->pvarVal) return Refused("Argumentul este o referinta nula");
    v = v->pvarVal;
  }
  if (!(v->vt & VT_ARRAY)) return Refused("Argumentul nu este o lista de texte (" + TypeName(v->vt) + ")");
  SAFEARRAY* array = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
  if (!array) return Refused("Argumentul este o lista nula");
  VARTYPE element = v->vt & VT_TYPEMASK;
  if (element != VT_BSTR && element != VT_VARIANT)
    return Refused("Lista trebuie sa contina texte, nu elemente de tip " + TypeName(element));
  UINT dims = SafeArrayGetDim(array);
  if (dims != 1) return Refused("Lista trebuie sa aiba o dimensiune, nu " + std::to_string(dims));
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)))
    return Refused("Limitele listei nu pot fi citite");
  TextListArg r;
  r.ok = true;
  if (high < low) return r;
  r.items.reserve(static_cast<size_t>(static_cast<int64_t>(high) - low + 1));
  for (int64_t i = low; i <= high; ++i) {
    LONG index = static_cast<LONG>(i);
    if (element == VT_BSTR) {
      BSTR text = nullptr;
      if (FAILED(SafeArrayGetElement(array, &index, &text)))
        return Refused("Elementul " + std::to_string(i) + " nu poate fi citit");
      com::Bstr owned = com::Bstr::Adopt(text);
      r.items.push_back(owned.ToUtf8());
    } else {
      com::Variant item;
      if (FAILED(SafeArrayGetElement(array, &index, item.Out())))
        return Refused("Elementul " + std::to_string(i) + " nu poate fi citit");
      const VARIANT* value = &item.Get();
      if (value->vt == (VT_BYREF | VT_BSTR)) {
        r.items.push_back(com::BstrToUtf8(value->pbstrVal ? *value->pbstrVal : nullptr));
        continue;
      }
      if (value->vt != VT_BSTR)
        return Refused("Elementul " + std::to_string(i) + " al listei nu este text (" + TypeName(value->vt) + ")");
      r.items.push_back(com::BstrToUtf8(value->bstrVal));
    }
  }
  return r;
}

}  // namespace server
