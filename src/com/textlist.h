// Lists of texts carried in variants: building the one-dimensional string
// arrays sent to the server, and reading such lists back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/variant.h"

namespace com {

// VT_ARRAY | VT_BSTR, one dimension, bounds 0 .. n-1 (0 .. -1 when empty).
// Throws std::bad_alloc when the array cannot be created.
Variant MakeStringArray(const std::vector<std::string>& utf8);
// The same from lines the caller gives up: each line is freed once its
// element is made, so a large list is never held twice in full.
Variant MakeStringArray(std::vector<std::string>&& utf8);

// Why a variant was not read as a list of texts.
enum class TextListFault {
  kNone,
  kNullReference,      // VT_BYREF | VT_VARIANT with a null pointer
  kNotAnArray,         // `vt` is the type found instead
  kNullArray,          // an array type without an array
  kElementType,        // the array holds `vt`, neither strings nor variants
  kDimensions,         // the array has `dims` dimensions
  kBounds,             // the bounds could not be read
  kUnreadableElement,  // element `index` could not be read
  kElementNotText,     // element `index` of a variant array holds `vt`
};

struct TextListRead {
  TextListFault fault = TextListFault::kNone;
  VARTYPE vt = VT_EMPTY;
  UINT dims = 0;
  int64_t index = 0;
  std::vector<std::string> items;  // UTF-8, in index order; empty on a fault
  bool ok() const { return fault == TextListFault::kNone; }
};

// The one list reader: a one-dimensional array of strings, or of variants
// that hold strings (or references to strings), with any bounds, held
// directly or through a reference.  Anything else is a fault that says what
// was found, for the caller to word.
TextListRead ReadTexts(const VARIANT& v);

// The items of a list of texts; throws com::Error when `v` is not one.
std::vector<std::string> ReadTextList(const VARIANT& v);

}  // namespace com
