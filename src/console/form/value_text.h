// How the console writes a value as text: the rule behind every line of the
// message panel and every list a handler shows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "com/variant.h"

namespace console {

// The text of a value, as the console shows it: strings as they are,
// VT_EMPTY as "", integers in decimal, floating-point values as the shortest
// text that reads back ("4.6", "2", "1E+20"), VT_BOOL "True"/"False", VT_DATE
// "DD.MM.YYYY HH:MM:SS" (date only at midnight, time only on day 0), VT_CY
// and VT_DECIMAL as decimals without trailing zeros, VT_ERROR as its code.
// References are followed.  Throws com::Error "Could not convert variant of
// type (Null) into type (OleStr)" for VT_NULL and the same wording with the
// type's name for other types (objects, arrays).
std::string VariantToText(const VARIANT& v);

// Visits the elements of the first dimension from the low to the high bound,
// each converted by VariantToText.  A variant holding no array (a
// VT_BYREF | VT_VARIANT or VT_BYREF | VT_ARRAY value is followed first)
// visits nothing.  Reading an array of more than one dimension throws
// com::Error "Variant or safe array index out of bounds" at the first element.
void ForEachText(const VARIANT& v, const std::function<void(std::string)>& visit);

// The same visit, each text lent for the call only: the texts of a large
// array of strings (or of variants holding strings) are converted straight
// from the array into one reused buffer, without a variant copy and an
// allocation per element. Elements, order and errors are those of
// ForEachText.
void ForEachTextView(const VARIANT& v, const std::function<void(std::string_view)>& visit);

}  // namespace console
