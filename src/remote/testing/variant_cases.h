// Variant values of every form the marshaller carries, and a deep equality,
// for the marshaller's tests.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "com/com.h"

namespace vostel::testing {

// make builds a fresh Variant on each call, so every test gets its own value to send and compare.
struct VariantCase {
  std::string name;
  std::function<com::Variant()> make;
};

inline com::Variant Scalar(VARTYPE vt, uint64_t bits) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  // All eight bytes are set from bits, so a narrower type reads the first bytes of bits, and the
  // remaining bytes are fixed for SameVariant's whole-llVal comparison.
  v.llVal = 0;
  std::memcpy(&v.llVal, &bits, sizeof bits);
  return com::Variant::Adopt(v);
}

inline com::Variant Real(VARTYPE vt, double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  // Zeroing first matters for VT_R4: fltVal writes only four of llVal's eight bytes, and
  // SameVariant compares all eight.
  v.llVal = 0;
  if (vt == VT_R4)
    v.fltVal = static_cast<float>(value);
  else
    v.dblVal = value;
  return com::Variant::Adopt(v);
}

inline com::Variant Text16(std::u16string_view text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The length is given explicitly so that embedded NULs and unpaired surrogates survive. An empty
  // view gives an allocated empty BSTR, unlike NullBstr.
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return com::Variant::Adopt(v);
}

inline com::Variant NullBstr() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  return com::Variant::Adopt(v);
}

// A BSTR array with bounds (dimension 1 first); element i (memory order) is
// "item i", or null where `null_every` divides i + 1.
inline com::Variant StringArray(std::vector<SAFEARRAYBOUND> bounds, int null_every = 0) {
  // Elements skipped by null_every stay null, as SafeArrayCreate zero-fills the data; 7 elements
  // with null_every 3 leave i = 2 and i = 5 null. The count is the product of cElements, so
  // {2,1},{3,5} gives 6.
  SAFEARRAY* psa = SafeArrayCreate(VT_BSTR, static_cast<UINT>(bounds.size()), bounds.data());
  void* data = nullptr;
  SafeArrayAccessData(psa, &data);
  ULONG count = 1;
  for (const auto& b : bounds) count *= b.cElements;
  BSTR* items = static_cast<BSTR*>(data);
  for (ULONG i = 0; i < count; ++i)
    if (!null_every || (i + 1) % null_every != 0) items[i] = com::Bstr("item " + std::to_string(i)).Detach();
  SafeArrayUnaccessData(psa);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = psa;
  return com::Variant::Adopt(v);
}

// A BSTR vector of the texts that test an exact transport: empty and null
// elements side by side, characters outside the BMP (surrogate pairs),
// embedded NULs, an unpaired surrogate and an odd byte length.
inline com::Variant EdgeTextArray() {
  const std::u16string texts[] = {
      u"",
      u"\U0001F600 \U00010348 smile",
      std::u16string(u"a\0b\0", 4),
      std::u16string(1, static_cast<char16_t>(0xDC00)) + u"lone low half",
      u"ăîșț €",
  };
  constexpr ULONG kCount = 8;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, kCount);
  BSTR* items = static_cast<BSTR*>(psa->pvData);
  // Slots 0 and 6 are allocated with zero length while slot 1 stays null, so carrying one as the
  // other makes the comparison fail.
  items[0] = SysAllocStringLen(texts[0].data(), 0);
  items[1] = nullptr;
  items[2] = SysAllocStringLen(texts[1].data(), static_cast<UINT>(texts[1].size()));
  items[3] = SysAllocStringLen(texts[2].data(), static_cast<UINT>(texts[2].size()));
  // Three bytes make a BSTR of one and a half UTF-16 units.
  items[4] = SysAllocStringByteLen("odd", 3);
  items[5] = SysAllocStringLen(texts[3].data(), static_cast<UINT>(texts[3].size()));
  items[6] = SysAllocStringLen(texts[0].data(), 0);
  items[7] = SysAllocStringLen(texts[4].data(), static_cast<UINT>(texts[4].size()));
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = psa;
  return com::Variant::Adopt(v);
}

// A fixed-size element array filled with the bytes 1, 2, 3, ...
inline com::Variant RawArray(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds) {
  SAFEARRAY* psa = SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), bounds.data());
  void* data = nullptr;
  SafeArrayAccessData(psa, &data);
  ULONG count = 1;
  for (const auto& b : bounds) count *= b.cElements;
  // Fills by bytes, not by elements, and the byte value wraps at 256; for VT_I4 over {5, 0}, that
  // is 20 bytes holding 1 to 20.
  size_t bytes = static_cast<size_t>(count) * psa->cbElements;
  for (size_t i = 0; i < bytes; ++i) static_cast<unsigned char*>(data)[i] = static_cast<unsigned char>(i + 1);
  if (vt == VT_DECIMAL) {
    // Keep each element a valid DECIMAL.
    for (ULONG i = 0; i < count; ++i) {
      DECIMAL* d = static_cast<DECIMAL*>(data) + i;
      // Filler bytes can give a DECIMAL a scale above 28 or an arbitrary sign byte, so scale
      // becomes i % 29 (0 to 28) and sign alternates between 0 and DECIMAL_NEG.
      d->scale = static_cast<BYTE>(i % 29);
      d->sign = i % 2 ? DECIMAL_NEG : 0;
    }
  }
  SafeArrayUnaccessData(psa);
  VARIANT v;
  VariantInit(&v);
  v.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  v.parray = psa;
  return com::Variant::Adopt(v);
}

// A variant array holding a mixture: numbers, texts, empty, null, and an array.
inline com::Variant MixedArray(LONG lower) {
  // SafeArrayPutElement copies each VARIANT into the array, so items keeps and frees its own
  // values. A lower bound of 2147483642 gives indices up to 2147483647, and lower + i never passes
  // that because i stops at 5.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, lower, 6);
  std::vector<com::Variant> items;
  items.push_back(Scalar(VT_I4, 42));
  items.push_back(com::Variant("text"));
  items.push_back(com::Variant());
  items.push_back(Scalar(VT_NULL, 0));
  items.push_back(Real(VT_R8, 2.5));
  items.push_back(StringArray({{2, 1}}));
  for (LONG i = 0; i < 6; ++i) {
    LONG index = lower + i;
    SafeArrayPutElement(psa, &index, &items[static_cast<size_t>(i)].Get());
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_VARIANT;
  v.parray = psa;
  return com::Variant::Adopt(v);
}

inline std::vector<VariantCase> AllVariantForms() {
  // Built once and captured by value, so every call of the DECIMAL case's make yields the same
  // value.
  DECIMAL dec{};
  dec.scale = 4;
  dec.sign = DECIMAL_NEG;
  dec.Hi32 = 7;
  dec.Lo64 = 123456789012345ull;
  return {
      {"Empty", [] { return com::Variant(); }},
      {"Null", [] { return Scalar(VT_NULL, 0); }},
      {"I1", [] { return Scalar(VT_I1, 0x80); }},
      {"UI1", [] { return Scalar(VT_UI1, 0xFF); }},
      {"I2", [] { return Scalar(VT_I2, 0x8001); }},
      {"UI2", [] { return Scalar(VT_UI2, 0xFFFE); }},
      {"I4", [] { return Scalar(VT_I4, 0x80000001u); }},
      {"UI4", [] { return Scalar(VT_UI4, 0xFFFFFFFEu); }},
      {"INT", [] { return Scalar(VT_INT, 12345); }},
      {"UINT", [] { return Scalar(VT_UINT, 54321); }},
      {"I8", [] { return Scalar(VT_I8, 0x8000000000000001ull); }},
      {"UI8", [] { return Scalar(VT_UI8, 0xFFFFFFFFFFFFFFFEull); }},
      {"R4", [] { return Real(VT_R4, -1.25); }},
      {"R8", [] { return Real(VT_R8, 3.141592653589793); }},
      {"CY", [] { return Scalar(VT_CY, 123450000); }},
      {"DATE", [] { return Real(VT_DATE, 45000.75); }},
      {"BOOL", [] { return Scalar(VT_BOOL, 0xFFFF); }},
      {"ERROR", [] { return Scalar(VT_ERROR, 0x80020004u); }},
      {"DECIMAL",
       [dec] {
         VARIANT v;
         VariantInit(&v);
         // decVal spans the whole VARIANT, including the bytes of vt, so vt is set after the
         // assignment; in the other order, the DECIMAL's leading reserved field would overwrite
         // it.
         v.decVal = dec;
         v.vt = VT_DECIMAL;
         return com::Variant::Adopt(v);
       }},
      {"Bstr", [] { return com::Variant("Facturi importate : ăîșț €"); }},
      {"EmptyBstr", [] { return Text16(u""); }},
      {"NullBstr", [] { return NullBstr(); }},
      {"BstrWithNul", [] { return Text16(std::u16string(u"a\0b\0", 4)); }},
      {"BstrUnpairedSurrogate", [] { return Text16(std::u16string(1, static_cast<char16_t>(0xD800)) + u"x"); }},
      {"BstrOddByteLength",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_BSTR;
         v.bstrVal = SysAllocStringByteLen("abc", 3);
         return com::Variant::Adopt(v);
       }},
      {"StringArrayFromZero", [] { return StringArray({{3, 0}}); }},
      {"StringArrayFromOne", [] { return StringArray({{3, 1}}); }},
      {"StringArrayNegativeBound", [] { return StringArray({{4, -2}}); }},
      {"StringArrayNoElements", [] { return StringArray({{0, 0}}); }},
      {"StringArrayWithNullElements", [] { return StringArray({{7, 0}}, 3); }},
      {"StringArrayTwoDimensions", [] { return StringArray({{2, 1}, {3, 5}}); }},
      {"StringArrayOfEdgeTexts", [] { return EdgeTextArray(); }},
      {"StringArrayOnlyEmptyAndNull",
       [] {
         // No element has a byte to carry.
         SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 4);
         // Slots 1 and 3 stay null as created, while slots 0 and 2 are empty, so every element has
         // zero bytes.
         BSTR* items = static_cast<BSTR*>(psa->pvData);
         items[0] = SysAllocStringLen(u"", 0);
         items[2] = SysAllocStringLen(u"", 0);
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_ARRAY | VT_BSTR;
         v.parray = psa;
         return com::Variant::Adopt(v);
       }},
      // Both ends of the 32-bit index range.
      {"StringArrayUpToTheHighestIndex", [] { return StringArray({{3, 2147483645}}); }},
      {"StringArrayFromTheLowestIndex", [] { return StringArray({{3, -2147483647 - 1}}); }},
      {"I4ArrayTwoDimensionsAtBothEnds", [] { return RawArray(VT_I4, {{2, 2147483646}, {2, -2147483647 - 1}}); }},
      {"VariantArrayUpToTheHighestIndex", [] { return MixedArray(2147483647 - 5); }},
      {"VariantArray", [] { return MixedArray(0); }},
      {"VariantArrayFromOne", [] { return MixedArray(1); }},
      {"I4Array", [] { return RawArray(VT_I4, {{5, 0}}); }},
      {"R8ArrayTwoDimensions", [] { return RawArray(VT_R8, {{3, 0}, {2, 10}}); }},
      {"BoolArray", [] { return RawArray(VT_BOOL, {{4, 0}}); }},
      {"DecimalArray", [] { return RawArray(VT_DECIMAL, {{3, 0}}); }},
      {"ArrayVariantWithoutArray",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_ARRAY | VT_BSTR;
         // A VT_ARRAY variant with no SAFEARRAY; SameArray treats two null parrays as equal.
         v.parray = nullptr;
         return com::Variant::Adopt(v);
       }},
  };
}

// Declared ahead because SameArray and SameVariant call each other; the default for
// null_bstr_is_empty is given only here.
bool SameVariant(const VARIANT& a, const VARIANT& b, bool null_bstr_is_empty = false);

inline bool SameArray(VARTYPE vt, SAFEARRAY* a, SAFEARRAY* b, bool null_bstr_is_empty) {
  // A null array matches only another null array.
  if (!a || !b) return a == b;
  if (a->cDims != b->cDims || a->cbElements != b->cbElements) return false;
  ULONG count = 1;
  for (USHORT d = 0; d < a->cDims; ++d) {
    if (a->rgsabound[d].cElements != b->rgsabound[d].cElements || a->rgsabound[d].lLbound != b->rgsabound[d].lLbound)
      return false;
    count *= a->rgsabound[d].cElements;
  }
  // The element type recorded in each array must equal the type named by the variant's vt, so a
  // VT_ARRAY|VT_BSTR variant around an array of another type is unequal.
  VARTYPE at = 0, bt = 0;
  SafeArrayGetVartype(a, &at);
  SafeArrayGetVartype(b, &bt);
  if (at != bt || at != vt) return false;
  // An array with no elements is equal once shape and type agree, without reading pvData.
  if (count == 0) return true;
  if (vt == VT_BSTR) {
    BSTR* x = static_cast<BSTR*>(a->pvData);
    BSTR* y = static_cast<BSTR*>(b->pvData);
    for (ULONG i = 0; i < count; ++i) {
      // SysStringByteLen of null is 0, so with null_bstr_is_empty a null BSTR and an empty one
      // pass both length tests, and memcmp is skipped when x[i] is null.
      if (!null_bstr_is_empty && (x[i] == nullptr) != (y[i] == nullptr)) return false;
      if (SysStringByteLen(x[i]) != SysStringByteLen(y[i])) return false;
      if (x[i] && std::memcmp(x[i], y[i], SysStringByteLen(x[i])) != 0) return false;
    }
    return true;
  }
  if (vt == VT_VARIANT) {
    VARIANT* x = static_cast<VARIANT*>(a->pvData);
    VARIANT* y = static_cast<VARIANT*>(b->pvData);
    for (ULONG i = 0; i < count; ++i)
      if (!SameVariant(x[i], y[i], null_bstr_is_empty)) return false;
    return true;
  }
  // Every other element type is compared byte for byte over count × cbElements, reserved bytes
  // included; five VT_I4 elements compare 20 bytes.
  return std::memcmp(a->pvData, b->pvData, static_cast<size_t>(count) * a->cbElements) == 0;
}

// Same type and value; strings compared by their exact bytes, a null BSTR
// apart from an empty one unless `null_bstr_is_empty`.
inline bool SameVariant(const VARIANT& a, const VARIANT& b, bool null_bstr_is_empty) {
  if (a.vt != b.vt) return false;
  if (a.vt & VT_ARRAY)
    return SameArray(static_cast<VARTYPE>(a.vt & VT_TYPEMASK), a.parray, b.parray, null_bstr_is_empty);
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      if (!null_bstr_is_empty && (a.bstrVal == nullptr) != (b.bstrVal == nullptr)) return false;
      return SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal) &&
             (!a.bstrVal || std::memcmp(a.bstrVal, b.bstrVal, SysStringByteLen(a.bstrVal)) == 0);
    case VT_DECIMAL:
      // A DECIMAL overlays the whole 16-byte VARIANT, and its first two bytes hold vt, so the
      // comparison covers bytes 2 to 15: scale, sign, Hi32 and Lo64.
      return std::memcmp(reinterpret_cast<const char*>(&a) + 2, reinterpret_cast<const char*>(&b) + 2, 14) == 0;
    default:
      // Other scalars compare all eight bytes of llVal, which relies on Scalar and Real having
      // zeroed the bytes the type does not use.
      return a.llVal == b.llVal;
  }
}

}  // namespace vostel::testing
