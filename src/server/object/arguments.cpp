/*
 * Turns a failed read of a list-of-texts argument into a Romanian message that says what was
 * wrong. The fault kind picks the wording, and the VARTYPE, dimension count or element index
 * recorded by the read fills in the detail.
 */
#include "server/object/arguments.h"

namespace server {

namespace {

// Masking with VT_TYPEMASK drops flags such as VT_ARRAY and VT_BYREF, so a BSTR array is still
// named "text". An unlisted type is named by its full unmasked number, flags included.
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

std::string ListRefusal(const com::TextListRead& read) {
  using com::TextListFault;
  switch (read.fault) {
    // kNone leaves the switch, so it gets the empty string below, as does any fault value not
    // listed.
    case TextListFault::kNone: break;
    case TextListFault::kNullReference: return "Argumentul este o referinta nula";
    case TextListFault::kNotAnArray: return "Argumentul nu este o lista de texte (" + TypeName(read.vt) + ")";
    case TextListFault::kNullArray: return "Argumentul este o lista nula";
    case TextListFault::kElementType: return "Lista trebuie sa contina texte, nu elemente de tip " + TypeName(read.vt);
    case TextListFault::kDimensions: return "Lista trebuie sa aiba o dimensiune, nu " + std::to_string(read.dims);
    case TextListFault::kBounds: return "Limitele listei nu pot fi citite";
    case TextListFault::kUnreadableElement: return "Elementul " + std::to_string(read.index) + " nu poate fi citit";
    case TextListFault::kElementNotText:
      return "Elementul " + std::to_string(read.index) + " al listei nu este text (" + TypeName(read.vt) + ")";
  }
  return std::string();
}

}  // namespace server
