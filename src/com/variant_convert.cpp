// VariantChangeType's conversions between the scalar types: numbers among
// each other with range checks and rounding, to and from text, dates, and
// objects through their default property.
#include "com/variant_detail.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "com/hresult.h"
#include "com/safearray.h"
#include "com/utf.h"

namespace com::variant_detail {
namespace {

// ------------------------------------------------------------ text forms --

// The platform's text of a real: rounded to 15 significant digits (7 for a
// single), trailing zeros dropped, fixed notation for decimal exponents from
// -4 to 14 and "d.dddE+XX" beyond, so 0.1 + 0.2 reads "0.3" and 0.00001 "1E-05".
template <class Real>
std::string FormatReal(Real value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // Scientific notation with 6 or 14 digits after the point gives 7 or 15 significant digits,
  // rounded by to_chars; for example, 0.1 + 0.2 becomes "3.00000000000000e-01".
  constexpr int kDigitsAfterPoint = sizeof(Real) == sizeof(float) ? 6 : 14;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kDigitsAfterPoint);
  std::string sci(buf, static_cast<size_t>(r.ptr - buf));  // "-d.ddde+XX"
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const size_t epos = sci.find('e');
  // The exponent decides the layout below. The mantissa digits are joined without their point and
  // stripped of trailing zeros, so "3.00000000000000" becomes "3".
  const int exponent = std::stoi(sci.substr(epos + 1));
  std::string digits = sci.substr(0, epos);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Outside -4..14 the mantissa keeps one digit before the point and the exponent gets at least
  // two digits: 1e20 gives "1E+20" and 1.5e-7 gives "1.5E-07".
  if (exponent < -4 || exponent >= 15) {
    std::string mant = digits.substr(0, 1);
    if (digits.size() > 1) mant += "." + digits.substr(1);
    std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + mant + buf;
  }
  // A negative exponent e puts -e-1 zeros after "0.": exponent -1 turns digits "3" into "0.3", and
  // -4 turns "1" into "0.0001".
  if (exponent < 0) return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  // Otherwise exponent + 1 digits go before the point, padded with zeros when there are too few:
  // 2.0 gives "2", 4.6 gives "4.6", and 123456789012345.0 fills all 15.
  const size_t intDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intDigits) return sign + digits + std::string(intDigits - digits.size(), '0');
  return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

// The numeric value of a (non-reference) source, as an exact number or a
// double.  False when the source is not numeric.
struct Number {
  // Only one form is meaningful at a time: value when real is set (reals and dates), exact
  // otherwise.
  bool real = false;
  double value = 0;
  Exact exact;
};

// target only steers text parsing: for VT_BOOL, "True" and "False" are read case-insensitively,
// and for VT_DATE a date is tried before a number. VT_EMPTY gives exact zero, and any unlisted
// type gives nullopt.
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
    // A true boolean counts as -1, whatever nonzero value it holds.
    case VT_BOOL: n.exact = FromSigned(v.boolVal ? -1 : 0); break;
    case VT_CY:
      n.exact = FromSigned(v.cyVal.int64);
      // Currency is an integer count of ten-thousandths, so a scale of 4 makes 12345 read as
      // 1.2345.
      n.exact.scale = 4;
      break;
    case VT_DECIMAL: n.exact = FromDecimal(v.decVal); break;
    case VT_R4: n.real = true, n.value = v.fltVal; break;
    case VT_R8: n.real = true, n.value = v.dblVal; break;
    case VT_DATE: n.real = true, n.value = v.date; break;
    case VT_BSTR: {
      const std::string text = com::BstrToUtf8(v.bstrVal);
      if (target == VT_BOOL) {
        // The comma expression stores -1 and then returns n.
        if (base::EqualsIgnoreCase(text, "True")) return n.exact = FromSigned(-1), n;
        if (base::EqualsIgnoreCase(text, "False")) return n;
      }
      if (target == VT_DATE) {
        if (auto date = ParseDate(text)) return n.real = true, n.value = *date, n;
      }
      // Text that is neither a boolean word nor a date is parsed as a number; empty or non-numeric
      // text such as "abc" gives nullopt, and so a type mismatch.
      auto parsed = ParseNumber(text);
      if (!parsed) return std::nullopt;
      n.exact = *parsed;
      break;
    }
    default: return std::nullopt;
  }
  return n;
}

// Bounds are held in 128 bits so every 64-bit limit, and the rounded values compared against it,
// fit.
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

// Only called after the range check, so each cast keeps the value.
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

// Integer targets: reals are rounded with nearbyint (to nearest even under the default rounding
// mode) and exact values half to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The range
// check then decides, so 3e9 overflows VT_I4 but fits VT_UI4.
HRESULT NumberToVariant(const Number& n, VARTYPE vt, VARIANT* out) {
  for (const IntegerTarget& t : kIntegerTargets) {
    if (t.vt != vt) continue;
    i128 v;
    if (n.real) {
      // Bounding by 2^100 keeps the cast to i128 defined while still exceeding every target's
      // range.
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
      // Any nonzero value gives VARIANT_TRUE, so 5 becomes true.
      out->boolVal = (n.real ? n.value != 0 : n.exact.mant != 0) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
      const double d = n.real ? n.value : ToDouble(n.exact);
      if (vt == VT_R4) {
        // Only finite values beyond the float range overflow; infinities and NaN pass through the
        // cast.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out->vt = VT_R4;
        out->fltVal = static_cast<float>(d);
      } else if (vt == VT_DATE) {
        // Written as a negated range test so that NaN also overflows; values may lie up to a day
        // beyond kDateMin and kDateMax.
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
        // Reals are scaled to ten-thousandths before rounding: 1.23456 becomes 12345.6, stored as
        // 12346.
        const double scaled = n.value * 10000.0;
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p100) return DISP_E_OVERFLOW;
        v = static_cast<i128>(std::nearbyint(scaled));
      } else {
        Exact e = n.exact;
        // Exact values move to four decimals, rounding any beyond, and the mantissa is then the
        // currency integer: 1.5 becomes 15000.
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
      // Reals go through their shortest decimal text, so 1.23456 becomes mantissa 123456 at scale
      // 5 rather than the double's binary expansion. Values beyond 96 bits, such as 1e39,
      // overflow.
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
  // Booleans become words only with VARIANT_ALPHABOOL or VARIANT_LOCALBOOL and "-1" or "0"
  // otherwise; integers, currency and decimals print through FormatExact, and types with no
  // number, such as VT_NULL, give nullopt.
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
  // The length is passed explicitly, so embedded null characters in the text are kept.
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
  // Reads the default member as a property with no arguments; any failure is reported as a type
  // mismatch, with out cleared.
  HRESULT hr = d->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
  if (FAILED(hr)) {
    VariantClear(out);
    return DISP_E_TYPEMISMATCH;
  }
  // An object result is refused, so converting an object never recurses more than one level.
  if (out->vt == VT_DISPATCH || out->vt == VT_UNKNOWN) {
    VariantClear(out);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

}  // namespace

// Converts a non-reference `src` into the empty `out`.
HRESULT Convert(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out) {
  // The same type is a plain copy, and converting to VT_EMPTY succeeds and leaves out empty.
  // VT_NULL, VT_ERROR and arrays convert neither to nor from any other type.
  if (src.vt == vt) return VariantCopy(out, &src);
  if (vt == VT_EMPTY) return S_OK;
  if (src.vt == VT_NULL || vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  // As on the platform, an error code is not a number: it converts to nothing else.
  if (src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if ((src.vt | vt) & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    // Between interface types the object is queried for the target interface, and the reference
    // that QueryInterface adds is the one out owns.
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (!src.punkVal) return DISP_E_TYPEMISMATCH;
      void* p = nullptr;
      if (FAILED(src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p)))
        return DISP_E_TYPEMISMATCH;
      out->vt = vt;
      out->punkVal = static_cast<IUnknown*>(p);
      return S_OK;
    }
    // Other targets go through the default property, which a plain IUnknown lacks and
    // VARIANT_NOVALUEPROP forbids.
    if (src.vt == VT_UNKNOWN || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = DefaultValue(src.pdispVal, lcid, &value);
    if (FAILED(hr)) return hr;
    hr = Convert(value, lcid, flags, vt, out);
    VariantClear(&value);
    return hr;
  }
  // Text targets format the source; every other target goes through the common numeric form.
  if (vt == VT_BSTR) {
    auto text = TextOf(src, flags);
    if (!text) return DISP_E_TYPEMISMATCH;
    return MakeBstr(*text, out);
  }
  auto n = NumberOf(src, vt);
  if (!n) return DISP_E_TYPEMISMATCH;
  return NumberToVariant(*n, vt, out);
}

}  // namespace com::variant_detail
