// Exact decimal numbers: the form in which integers, currency and decimals
// convert among each other and to and from text without loss.
#include "com/variant_detail.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace com::variant_detail {
namespace {

constexpr u128 kDecimalMax = (u128{1} << 96) - 1;
constexpr int kMaxPow10 = 38;

u128 Pow10(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// mant / 10^digits, rounded half to even.
u128 RoundDiv(u128 mant, int digits) {
  if (digits <= 0) return mant;
  if (digits > kMaxPow10) return 0;
  const u128 d = Pow10(digits);
  u128 q = mant / d;
  const u128 r = mant % d;
  if (r * 2 > d || (r * 2 == d && (q & 1))) ++q;
  return q;
}

std::string Digits(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

}  // namespace

Exact FromSigned(int64_t v) {
  Exact e;
  e.neg = v < 0;
  e.mant = e.neg ? u128(-(i128)v) : u128(v);
  return e;
}

Exact FromUnsigned(uint64_t v) {
  Exact e;
  e.mant = v;
  return e;
}

// Value rounded to an integer (half to even).
i128 ToInteger(const Exact& e) {
  const u128 q = RoundDiv(e.mant, e.scale);
  return e.neg ? -(i128)q : (i128)q;
}

// Moves to `scale` decimals (rounding when decimals are dropped); false when
// the mantissa would overflow 128 bits.
bool Rescale(Exact& e, int scale) {
  if (scale < e.scale) {
    e.mant = RoundDiv(e.mant, e.scale - scale);
  } else {
    for (int i = e.scale; i < scale; ++i) {
      if (e.mant > std::numeric_limits<u128>::max() / 10) return false;
      e.mant *= 10;
    }
  }
  e.scale = scale;
  return true;
}

double ToDouble(const Exact& e) {
  std::string text = Digits(e.mant) + "e-" + std::to_string(e.scale);
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return e.neg ? -d : d;
}

// Parses "[+-]digits[.digits][e[+-]digits]" (surrounding blanks allowed).
std::optional<Exact> ParseNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  Exact e;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) e.neg = s[i++] == '-';
  int digits = 0, significant = 0, fraction = 0, dropped = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    ++digits;
    if (significant < kMaxPow10 - 1) {
      e.mant = e.mant * 10 + static_cast<unsigned>(c - '0');
      if (e.mant) ++significant;
      if (point) ++fraction;
    } else if (!point) {
      ++dropped;  // integer digits beyond what the mantissa holds
    }
  }
  if (!digits) return std::nullopt;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
    const size_t start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (i == start) return std::nullopt;
    if (expNeg) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  long scale = fraction - dropped - exponent;
  if (scale < 0) {
    for (long k = 0; k < -scale; ++k) {
      if (e.mant > std::numeric_limits<u128>::max() / 10) return std::nullopt;
      e.mant *= 10;
    }
    scale = 0;
  }
  if (scale > 2 * kMaxPow10) {
    e.mant = 0;
    scale = 0;
  }
  e.scale = static_cast<int>(scale);
  if (e.scale > kMaxPow10) Rescale(e, kMaxPow10);
  return e;
}

// Shortest decimal digits that read back as `d`, as an exact value.
std::optional<Exact> FromDouble(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  return ParseNumber(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// ±mant / 10^scale without trailing zeros.
std::string FormatExact(const Exact& e) {
  std::string digits = Digits(e.mant);
  if (e.scale > 0) {
    if (digits.size() <= static_cast<size_t>(e.scale))
      digits.insert(0, static_cast<size_t>(e.scale) - digits.size() + 1, '0');
    digits.insert(digits.size() - static_cast<size_t>(e.scale), ".");
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  return (e.neg && e.mant ? "-" : "") + digits;
}

Exact FromDecimal(const DECIMAL& d) {
  Exact e;
  e.mant = (u128{d.Hi32} << 64) | d.Lo64;
  e.scale = d.scale;
  e.neg = (d.sign & DECIMAL_NEG) != 0;
  return e;
}

// Brings `e` into DECIMAL range (at most 28 decimals, 96-bit mantissa).
bool ToDecimal(Exact e, DECIMAL* out) {
  while (e.scale > 0 && (e.scale > 28 || e.mant > kDecimalMax)) Rescale(e, e.scale - 1);
  if (e.mant > kDecimalMax) return false;
  std::memset(out, 0, sizeof *out);
  out->scale = static_cast<BYTE>(e.scale);
  out->sign = e.neg && e.mant ? DECIMAL_NEG : 0;
  out->Hi32 = static_cast<ULONG>(e.mant >> 64);
  out->Lo64 = static_cast<ULONGLONG>(e.mant);
  return true;
}

}  // namespace com::variant_detail
