// Lists of texts carried in variants: building the one-dimensional string
// arrays sent to the server, and reading the arrays it returns.
#pragma once

#include <functional>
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

// Visits the elements of the first dimension from the low to the high bound,
// each converted by VariantToText.  A variant holding no array (a
// VT_BYREF | VT_VARIANT or VT_BYREF | VT_ARRAY value is followed first)
// visits nothing.  Reading an array of more than one dimension throws
// com::Error "Variant or safe array index out of bounds" at the first element.
void ForEachText(const VARIANT& v, const std::function<void(std::string)>& visit);

std::vector<std::string> ReadTextList(const VARIANT& v);

// The text of a value, as the console shows it: strings as they are,
// VT_EMPTY as "", integers in decimal, floating-point values as the shortest
// text that reads back ("4.6", "2", "1E+20"), VT_BOOL "True"/"False", VT_DATE
// "DD.MM.YYYY HH:MM:SS" (date only at midnight, time only on day 0), VT_CY
// and VT_DECIMAL as decimals without trailing zeros, VT_ERROR as its code.
// References are followed.  Throws com::Error "Could not convert variant of
// type (Null) into type (OleStr)" for VT_NULL and the same wording with the
// type's name for other types (objects, arrays).
std::string VariantToText(const VARIANT& v);

}  // namespace com
