#include "com/variant.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "com/hresult.h"
#include "com/safearray.h"
#include "com/utf.h"

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// ---------------------------------------------------------------- types --

bool IsValidBaseType(VARTYPE t) {
  return (t <= VT_DECIMAL) || (t >= VT_I1 && t <= VT_UINT) || t == VT_RECORD;
}

// Types a VARIANT may carry: a valid base type, optionally VT_ARRAY and/or
// VT_BYREF, never an array of VT_EMPTY or VT_NULL nor a reference to them.
bool IsValidVariantType(VARTYPE vt) {
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (!IsValidBaseType(base)) return false;
  if ((vt & (VT_ARRAY | VT_BYREF)) && (base == VT_EMPTY || base == VT_NULL)) return false;
  return true;
}

// --------------------------------------------------------- exact numbers --

// ±mant / 10^scale, scale >= 0.  Integers, currency and decimals convert to
// this form without loss.
struct Exact {
  u128 mant = 0;
  int scale = 0;
  bool neg = false;
};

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

std::string Digits(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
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

// ------------------------------------------------------------------ dates --

constexpr double kDateMin = -657434.0;  // 1 January 100
constexpr double kDateMax = 2958465.0;  // 31 December 9999
constexpr long kEpochOffset = 693899;   // days from 1 March 0000 to 30 December 1899

// Days since 30 December 1899 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - kEpochOffset;
}

void CivilFromDays(long z, long* y, unsigned* m, unsigned* d) {
  z += kEpochOffset;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long>(yoe) + era * 400 + (*m <= 2);
}

// "DD.MM.YYYY HH:MM:SS"; the date alone at midnight, the time alone on day 0.
std::string FormatDate(DATE date) {
  long day = static_cast<long>(std::trunc(date));
  long seconds = std::lround(std::fabs(date - std::trunc(date)) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  char buf[64];
  std::string out;
  if (day != 0 || seconds == 0) {
    long y;
    unsigned m, d;
    CivilFromDays(day, &y, &m, &d);
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04ld", d, m, y);
    out = buf;
  }
  if (seconds != 0 || day == 0) {
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// Reads up to `max` digits as a number; false when there is none.
bool ReadUnsigned(std::string_view s, size_t& i, size_t max, long* out) {
  const size_t start = i;
  long v = 0;
  while (i < s.size() && i - start < max && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  *out = v;
  return i > start;
}

// Accepts what FormatDate writes (also "HH:MM" without seconds).
std::optional<DATE> ParseDate(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  double result = 0;
  bool any = false;
  long a, b, c;
  const size_t mark = i;
  if (ReadUnsigned(s, i, 2, &a) && i < s.size() && s[i] == '.') {
    ++i;
    if (!ReadUnsigned(s, i, 2, &b) || i >= s.size() || s[i] != '.') return std::nullopt;
    ++i;
    if (!ReadUnsigned(s, i, 4, &c)) return std::nullopt;
    if (a < 1 || a > 31 || b < 1 || b > 12 || c < 100) return std::nullopt;
    const long days = DaysFromCivil(c, static_cast<unsigned>(b), static_cast<unsigned>(a));
    long y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    if (static_cast<long>(d) != a) return std::nullopt;  // e.g. 31.02
    result = static_cast<double>(days);
    any = true;
    while (i < s.size() && s[i] == ' ') ++i;
  } else {
    i = mark;
  }
  if (i < s.size()) {
    long h, mi, sec = 0;
    if (!ReadUnsigned(s, i, 2, &h) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!ReadUnsigned(s, i, 2, &mi)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ReadUnsigned(s, i, 2, &sec)) return std::nullopt;
    }
    if (i != s.size() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    const double t = (h * 3600 + mi * 60 + sec) / 86400.0;
    result = result < 0 ? result - t : result + t;
    any = true;
  }
  if (!any) return std::nullopt;
  return result;
}

// ------------------------------------------------------------ text forms --

// Shortest text that reads back, fixed notation for decimal exponents from
// -5 to 14 and "d.dddE+XX" beyond.
template <class Real>
std::string FormatReal(Real value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, static_cast<size_t>(r.ptr - buf));  // "-d.ddde+XX"
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const size_t epos = sci.find('e');
  const int exponent = std::stoi(sci.substr(epos + 1));
  std::string digits = sci.substr(0, epos);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  if (exponent < -5 || exponent >= 15) {
    std::string mant = digits.substr(0, 1);
    if (digits.size() > 1) mant += "." + digits.substr(1);
    std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + mant + buf;
  }
  if (exponent < 0) return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  const size_t intDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intDigits) return sign + digits + std::string(intDigits - digits.size(), '0');
  return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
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

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// ------------------------------------------------------------ conversion --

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

// The numeric value of a (non-reference) source, as an exact number or a
// double.  False when the source is not numeric.
struct Number {
  bool real = false;
  double value = 0;
  Exact exact;
};

std::optional<Number> NumberOf(const VARIANT& v, VARTYPE target) {
  Number n;
  switch (v.vt) {
    case VT_EMPTY: break;
    case VT_I1: n.exact = FromSigned(v.cVal); break;
    case VT_UI1: n.exact = FromUnsigned(v.bVal); break;
    case VT_I2: n.exact = FromSigned(v.iVal); break;
    case VT_UI2: n.exact = FromUnsigned(v.uiVal); break;
    case VT_I4: n.exact = FromSigned(v.lVal); break;
    case VT_UI4: n.exact = FromUnsigned(v.ulVal); break;
    case VT_INT: n.exact = FromSigned(v.intVal); break;
    case VT_UINT: n.exact = FromUnsigned(v.uintVal); break;
    case VT_I8: n.exact = FromSigned(v.llVal); break;
    case VT_UI8: n.exact = FromUnsigned(v.ullVal); break;
    case VT_ERROR: n.exact = FromSigned(v.scode); break;
    case VT_BOOL: n.exact = FromSigned(v.boolVal ? -1 : 0); break;
    case VT_CY:
      n.exact = FromSigned(v.cyVal.int64);
      n.exact.scale = 4;
      break;
    case VT_DECIMAL: n.exact = FromDecimal(v.decVal); break;
    case VT_R4: n.real = true, n.value = v.fltVal; break;
    case VT_R8: n.real = true, n.value = v.dblVal; break;
    case VT_DATE: n.real = true, n.value = v.date; break;
    case VT_BSTR: {
      const std::string text = com::BstrToUtf8(v.bstrVal);
      if (target == VT_BOOL) {
        if (EqualsIgnoreCase(text, "True")) return n.exact = FromSigned(-1), n;
        if (EqualsIgnoreCase(text, "False")) return n;
      }
      if (target == VT_DATE) {
        if (auto date = ParseDate(text)) return n.real = true, n.value = *date, n;
      }
      auto parsed = ParseNumber(text);
      if (!parsed) return std::nullopt;
      n.exact = *parsed;
      break;
    }
    default: return std::nullopt;
  }
  return n;
}

struct IntegerTarget {
  VARTYPE vt;
  i128 min;
  i128 max;
};

constexpr IntegerTarget kIntegerTargets[] = {
    {VT_I1, INT8_MIN, INT8_MAX},      {VT_UI1, 0, UINT8_MAX},
    {VT_I2, INT16_MIN, INT16_MAX},    {VT_UI2, 0, UINT16_MAX},
    {VT_I4, INT32_MIN, INT32_MAX},    {VT_UI4, 0, UINT32_MAX},
    {VT_INT, INT32_MIN, INT32_MAX},   {VT_UINT, 0, UINT32_MAX},
    {VT_ERROR, INT32_MIN, INT32_MAX}, {VT_I8, INT64_MIN, INT64_MAX},
    {VT_UI8, 0, UINT64_MAX},
};

void StoreInteger(VARIANT* out, VARTYPE vt, i128 v) {
  out->vt = vt;
  switch (vt) {
    case VT_I1: out->cVal = static_cast<CHAR>(v); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(v); break;
    case VT_I2: out->iVal = static_cast<SHORT>(v); break;
    case VT_UI2: out->uiVal = static_cast<USHORT>(v); break;
    case VT_I4: out->lVal = static_cast<LONG>(v); break;
    case VT_UI4: out->ulVal = static_cast<ULONG>(v); break;
    case VT_INT: out->intVal = static_cast<INT>(v); break;
    case VT_UINT: out->uintVal = static_cast<UINT>(v); break;
    case VT_ERROR: out->scode = static_cast<SCODE>(v); break;
    case VT_I8: out->llVal = static_cast<LONGLONG>(v); break;
    case VT_UI8: out->ullVal = static_cast<ULONGLONG>(v); break;
  }
}

HRESULT NumberToVariant(const Number& n, VARTYPE vt, VARIANT* out) {
  for (const IntegerTarget& t : kIntegerTargets) {
    if (t.vt != vt) continue;
    i128 v;
    if (n.real) {
      if (!std::isfinite(n.value) || std::fabs(n.value) >= 0x1p100) return DISP_E_OVERFLOW;
      v = static_cast<i128>(std::nearbyint(n.value));
    } else {
      v = ToInteger(n.exact);
    }
    if (v < t.min || v > t.max) return DISP_E_OVERFLOW;
    StoreInteger(out, vt, v);
    return S_OK;
  }
  switch (vt) {
    case VT_BOOL:
      out->vt = VT_BOOL;
      out->boolVal = (n.real ? n.value != 0 : n.exact.mant != 0) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
      const double d = n.real ? n.value : ToDouble(n.exact);
      if (vt == VT_R4) {
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out->vt = VT_R4;
        out->fltVal = static_cast<float>(d);
      } else if (vt == VT_DATE) {
        if (!(d > kDateMin - 1 && d < kDateMax + 1)) return DISP_E_OVERFLOW;
        out->vt = VT_DATE;
        out->date = d;
      } else {
        out->vt = VT_R8;
        out->dblVal = d;
      }
      return S_OK;
    }
    case VT_CY: {
      i128 v;
      if (n.real) {
        const double scaled = n.value * 10000.0;
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p100) return DISP_E_OVERFLOW;
        v = static_cast<i128>(std::nearbyint(scaled));
      } else {
        Exact e = n.exact;
        if (!Rescale(e, 4)) return DISP_E_OVERFLOW;
        e.scale = 0;
        v = ToInteger(e);
      }
      if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
      out->vt = VT_CY;
      out->cyVal.int64 = static_cast<LONGLONG>(v);
      return S_OK;
    }
    case VT_DECIMAL: {
      std::optional<Exact> e = n.real ? FromDouble(n.value) : std::optional<Exact>(n.exact);
      DECIMAL d;
      if (!e || !ToDecimal(*e, &d)) return DISP_E_OVERFLOW;
      out->decVal = d;  // overlays vt, so the tag is written after it
      out->vt = VT_DECIMAL;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Text of a non-reference scalar, or nullopt when it has none.
std::optional<std::string> TextOf(const VARIANT& v, USHORT flags) {
  switch (v.vt) {
    case VT_EMPTY: return std::string();
    case VT_BSTR: return com::BstrToUtf8(v.bstrVal);
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) return std::string(v.boolVal ? "True" : "False");
      return std::string(v.boolVal ? "-1" : "0");
    case VT_R4: return FormatReal(v.fltVal);
    case VT_R8: return FormatReal(v.dblVal);
    case VT_DATE: return FormatDate(v.date);
    default: {
      auto n = NumberOf(v, VT_BSTR);
      if (!n || n->real) return std::nullopt;
      return FormatExact(n->exact);
    }
  }
}

HRESULT MakeBstr(const std::string& utf8, VARIANT* out) {
  const std::u16string wide = com::Utf8ToUtf16(utf8);
  BSTR s = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!s) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = s;
  return S_OK;
}

// The default property of an object, for converting it to a value.
HRESULT DefaultValue(IDispatch* d, LCID lcid, VARIANT* out) {
  if (!d) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VariantInit(out);
  HRESULT hr = d->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
  if (FAILED(hr)) {
    VariantClear(out);
    return DISP_E_TYPEMISMATCH;
  }
  if (out->vt == VT_DISPATCH || out->vt == VT_UNKNOWN) {
    VariantClear(out);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// Converts a non-reference `src` into the empty `out`.
HRESULT Convert(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (src.vt == vt) return VariantCopy(out, &src);
  if (vt == VT_EMPTY) return S_OK;
  if (src.vt == VT_NULL || vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if ((src.vt | vt) & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (!src.punkVal) return DISP_E_TYPEMISMATCH;
      void* p = nullptr;
      if (FAILED(src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p)))
        return DISP_E_TYPEMISMATCH;
      out->vt = vt;
      out->punkVal = static_cast<IUnknown*>(p);
      return S_OK;
    }
    if (src.vt == VT_UNKNOWN || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = DefaultValue(src.pdispVal, lcid, &value);
    if (FAILED(hr)) return hr;
    hr = Convert(value, lcid, flags, vt, out);
    VariantClear(&value);
    return hr;
  }
  if (vt == VT_BSTR) {
    auto text = TextOf(src, flags);
    if (!text) return DISP_E_TYPEMISMATCH;
    return MakeBstr(*text, out);
  }
  auto n = NumberOf(src, vt);
  if (!n) return DISP_E_TYPEMISMATCH;
  return NumberToVariant(*n, vt, out);
}

}  // namespace

extern "C" {

void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (pvarg) pvarg->vt = VT_EMPTY;
}

HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy = *pvargSrc;
  const VARTYPE vt = pvargSrc->vt;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      if (FAILED(SafeArrayCopy(pvargSrc->parray, &copy.parray))) return E_OUTOFMEMORY;
    } else if (vt == VT_BSTR) {
      BSTR s = pvargSrc->bstrVal;
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (copy.punkVal) copy.punkVal->AddRef();
    } else if (vt == VT_RECORD) {
      return DISP_E_BADVARTYPE;
    }
  }
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT WINAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!pvargSrc->byref) return E_INVALIDARG;
  const VARTYPE vt = pvargSrc->vt & ~VT_BYREF;
  // The value referred to, viewed as a (borrowed) plain variant.
  VARIANT view;
  std::memset(&view, 0, sizeof view);
  if (vt == VT_VARIANT) {
    if (pvargSrc->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    view = *pvargSrc->pvarVal;
  } else if (vt == VT_DECIMAL) {
    view.decVal = *pvargSrc->pdecVal;
    view.vt = VT_DECIMAL;
  } else if (vt & VT_ARRAY) {
    view.vt = vt;
    view.parray = *pvargSrc->pparray;
  } else if (vt == VT_BSTR) {
    view.vt = vt;
    view.bstrVal = *pvargSrc->pbstrVal;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    view.vt = vt;
    view.punkVal = *pvargSrc->ppunkVal;
  } else if (ULONG size = com::ElementSizeOf(vt); size && size <= sizeof view.llVal) {
    view.vt = vt;
    std::memcpy(&view.llVal, pvargSrc->byref, size);
  } else {
    return DISP_E_BADVARTYPE;
  }
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &view);
  if (FAILED(hr)) return hr;
  // A reference owns nothing, so an in-place copy need not clear first.
  if (pvarDest != pvargSrc) {
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
      VariantClear(&copy);
      return hr;
    }
  }
  *pvarDest = copy;
  return S_OK;
}

HRESULT WINAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                   VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if ((vt & VT_BYREF) || !IsValidVariantType(vt) || vt == VT_RECORD) return DISP_E_BADVARTYPE;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  std::memset(&result, 0, sizeof result);
  hr = Convert(value, lcid, wFlags, vt, &result);
  VariantClear(&value);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

}  // extern "C"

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
  if (FAILED(VariantCopy(&r.v_, &v_))) throw std::bad_alloc();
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
