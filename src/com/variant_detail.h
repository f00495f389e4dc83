// What the parts of the variant implementation share: exact decimal numbers
// (variant_decimal.cpp), dates (variant_date.cpp) and the scalar conversion
// (variant_convert.cpp) that VariantChangeType in variant.cpp runs. Not for
// use outside src/com.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "com/variant.h"

namespace com::variant_detail {

using u128 = unsigned __int128;
using i128 = __int128;

// ±mant / 10^scale, scale >= 0.  Integers, currency and decimals convert to
// this form without loss.
struct Exact {
  u128 mant = 0;
  int scale = 0;
  bool neg = false;
};

Exact FromSigned(int64_t v);
Exact FromUnsigned(uint64_t v);
// Value rounded to an integer (half to even).
i128 ToInteger(const Exact& e);
// Moves to `scale` decimals (rounding when decimals are dropped); false when
// the mantissa would overflow 128 bits.
bool Rescale(Exact& e, int scale);
double ToDouble(const Exact& e);
// Parses "[+-]digits[.digits][e[+-]digits]" (surrounding blanks allowed).
std::optional<Exact> ParseNumber(std::string_view s);
// Shortest decimal digits that read back as `d`, as an exact value.
std::optional<Exact> FromDouble(double d);
// ±mant / 10^scale without trailing zeros.
std::string FormatExact(const Exact& e);
Exact FromDecimal(const DECIMAL& d);
// Brings `e` into DECIMAL range (at most 28 decimals, 96-bit mantissa).
bool ToDecimal(Exact e, DECIMAL* out);

inline constexpr double kDateMin = -657434.0;  // 1 January 100
inline constexpr double kDateMax = 2958465.0;  // 31 December 9999
// "DD.MM.YYYY HH:MM:SS"; the date alone at midnight, the time alone on day 0.
std::string FormatDate(DATE date);
// Accepts what FormatDate writes (also "HH:MM" without seconds).
std::optional<DATE> ParseDate(std::string_view s);

// Converts a non-reference `src` into the empty `out`.
HRESULT Convert(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out);

}  // namespace com::variant_detail
