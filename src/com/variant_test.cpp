/*
 * Exercises the variant API through the com::Variant holder and through raw VARIANT structs built
 * by the local helpers. It covers clearing, deep and shallow copying, following references, and
 * VariantChangeType to text, numbers, currency, decimals and dates, including conversion through
 * an object's default property. Raw builds zeroed structs, so only the named payload field
 * matters, and Typed, Real and Decimal pass them to Variant::Adopt. FakeObject counts references,
 * and the scoped tests end by checking the count is back to 1, so every copy and conversion must
 * release what it took. The text cases run as a parameterised suite with one instance per table
 * row.
 */
#include "com/variant.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "com/fake_object_test.h"

namespace {

using com::Variant;
using com::testing::FakeObject;

// The tests rely on this layout: the tag at offset 0, the payload at 8, and DECIMAL overlaying the
// whole struct from offset 0, which is why Decimal sets vt last.
static_assert(offsetof(VARIANT, vt) == 0);
static_assert(offsetof(VARIANT, lVal) == 8);
static_assert(offsetof(VARIANT, bstrVal) == 8);
static_assert(offsetof(VARIANT, decVal) == 0);
static_assert(sizeof(DECIMAL) == 16 && sizeof(CY) == 8);

// Zeroes the whole struct so payload bytes that a type does not use are defined.
VARIANT Raw(VARTYPE vt) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  v.vt = vt;
  return v;
}

// Only Lo64 is set, so mantissas stay below 2^64; vt is written after the fields because decVal
// overlays it.
Variant Decimal(ULONGLONG mant, BYTE scale, bool negative) {
  VARIANT v = Raw(VT_EMPTY);
  v.decVal.Lo64 = mant;
  v.decVal.scale = scale;
  v.decVal.sign = negative ? DECIMAL_NEG : 0;
  v.vt = VT_DECIMAL;
  return Variant::Adopt(v);
}

// Writes all eight payload bytes while narrower types use only part of them, so callers pass
// values already masked to the type's width, such as -5 & 0xFFFF for VT_I2.
Variant Typed(VARTYPE vt, LONGLONG bits) {
  VARIANT v = Raw(vt);
  v.llVal = bits;
  return Variant::Adopt(v);
}

Variant Real(VARTYPE vt, double d) {
  VARIANT v = Raw(vt);
  if (vt == VT_R4)
    v.fltVal = static_cast<float>(d);
  else
    v.dblVal = d;
  return Variant::Adopt(v);
}

// Converts src to text and checks the call; it returns "<failed>" on failure so the caller's
// comparison still reports a mismatch.
std::string ToBstrText(const VARIANT& src, USHORT flags = 0) {
  Variant out;
  HRESULT hr = VariantChangeType(out.Out(), const_cast<VARIANT*>(&src), flags, VT_BSTR);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(out.vt(), VT_BSTR);
  return SUCCEEDED(hr) ? com::BstrToUtf8(out.Get().bstrVal) : "<failed>";
}

TEST(VariantTest, ClearReleasesWhatTheVariantOwns) {
  FakeObject object;
  {
    Variant s("text");
    Variant a(com::SafeArray::CreateVector(VT_BSTR, 0, 2));
    ASSERT_EQ(a.vt(), VT_ARRAY | VT_BSTR);
    VARIANT u = Raw(VT_DISPATCH);
    u.pdispVal = &object;
    // This is the reference u gives up; clearing it brings the count back to the starting 1.
    object.AddRef();
    EXPECT_EQ(VariantClear(&u), S_OK);
    EXPECT_EQ(u.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 1u);
  }
  // A reference owns nothing.
  com::Bstr kept("kept");
  BSTR raw = kept.Get();
  VARIANT ref = Raw(VT_BYREF | VT_BSTR);
  ref.pbstrVal = &raw;
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(kept.ToUtf8(), "kept");

  // VT_VOID is not among the types IsValidBaseType accepts.
  VARIANT bad = Raw(VT_VOID);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(VariantTest, CopyIsDeepForStringsAndArraysAndCountsReferences) {
  // Three characters, including an embedded null, so the copy must keep all six bytes.
  Variant s(com::Bstr(std::u16string_view(u"a\0b", 3)));
  Variant copy = s.Copy();
  EXPECT_NE(copy.Get().bstrVal, s.Get().bstrVal);
  EXPECT_EQ(SysStringLen(copy.Get().bstrVal), 3u);
  EXPECT_EQ(std::memcmp(copy.Get().bstrVal, u"a\0b", 6), 0);

  com::SafeArray strings = com::SafeArray::CreateVector(VT_BSTR, 0, 1);
  ASSERT_EQ(strings.Put(0, com::Bstr("element").Get()), S_OK);
  Variant a(std::move(strings));
  Variant arrayCopy = a.Copy();
  ASSERT_NE(arrayCopy.Get().parray, a.Get().parray);
  // Clearing the original shows that the copy's elements are separate strings.
  a.Clear();
  com::Bstr element;
  LONG index = 0;
  ASSERT_EQ(SafeArrayGetElement(arrayCopy.Get().parray, &index, element.Out()), S_OK);
  EXPECT_EQ(element.ToUtf8(), "element");

  FakeObject object;
  {
    VARIANT u = Raw(VT_UNKNOWN);
    u.punkVal = &object;
    // Adopt takes u's pointer without adding a reference, so the AddRef below is the one first
    // owns: the count is 2, then 3 after Copy.
    Variant first = Variant::Adopt(u);
    object.AddRef();
    Variant second = first.Copy();
    EXPECT_EQ(object.refs, 3u);
    // Copying over a value releases the old one first.
    EXPECT_EQ(VariantCopy(&second.Get(), &s.Get()), S_OK);
    EXPECT_EQ(object.refs, 2u);
    EXPECT_EQ(VariantCopy(&first.Get(), &first.Get()), S_OK);
    EXPECT_EQ(object.refs, 2u);
  }
  // Leaving the scope released first and second.
  EXPECT_EQ(object.refs, 1u);
}

TEST(VariantTest, CopyKeepsReferencesAndCopyIndFollowsThem) {
  LONG number = 42;
  VARIANT ref = Raw(VT_BYREF | VT_I4);
  ref.plVal = &number;
  Variant same;
  // A reference is copied as the same pointer, not followed.
  ASSERT_EQ(VariantCopy(same.Out(), &ref), S_OK);
  EXPECT_EQ(same.vt(), VT_BYREF | VT_I4);
  EXPECT_EQ(same.Get().plVal, &number);

  Variant value;
  ASSERT_EQ(VariantCopyInd(value.Out(), &ref), S_OK);
  EXPECT_EQ(value.vt(), VT_I4);
  EXPECT_EQ(value.Get().lVal, 42);

  com::Bstr text("referred");
  BSTR raw = text.Get();
  VARIANT strRef = Raw(VT_BYREF | VT_BSTR);
  strRef.pbstrVal = &raw;
  // value is refilled through Out, and the string comes back as a separate allocation.
  ASSERT_EQ(VariantCopyInd(value.Out(), &strRef), S_OK);
  EXPECT_EQ(value.vt(), VT_BSTR);
  EXPECT_NE(value.Get().bstrVal, raw);
  EXPECT_EQ(com::BstrToUtf8(value.Get().bstrVal), "referred");

  Variant inner(com::SafeArray::CreateVector(VT_I4, 0, 3));
  VARIANT varRef = Raw(VT_BYREF | VT_VARIANT);
  varRef.pvarVal = &inner.Get();
  // A variant reference to an array yields a deep copy of that array.
  ASSERT_EQ(VariantCopyInd(value.Out(), &varRef), S_OK);
  EXPECT_EQ(value.vt(), VT_ARRAY | VT_I4);
  EXPECT_NE(value.Get().parray, inner.Get().parray);

  SAFEARRAY* psa = inner.Get().parray;
  VARIANT arrayRef = Raw(VT_BYREF | VT_ARRAY | VT_I4);
  arrayRef.pparray = &psa;
  ASSERT_EQ(VariantCopyInd(value.Out(), &arrayRef), S_OK);
  EXPECT_EQ(value.vt(), VT_ARRAY | VT_I4);
  EXPECT_NE(value.Get().parray, psa);

  // The DECIMAL is copied out of the temporary holder before that holder is destroyed.
  DECIMAL dec = Decimal(12345, 2, true).Get().decVal;
  VARIANT decRef = Raw(VT_BYREF | VT_DECIMAL);
  decRef.pdecVal = &dec;
  ASSERT_EQ(VariantCopyInd(value.Out(), &decRef), S_OK);
  EXPECT_EQ(value.vt(), VT_DECIMAL);
  EXPECT_EQ(value.Get().decVal.Lo64, 12345u);

  // In place: the reference is replaced by the value.
  VARIANT inPlace = ref;
  // Source and destination are the same struct; since a reference owns nothing, overwriting it
  // needs no clear.
  ASSERT_EQ(VariantCopyInd(&inPlace, &inPlace), S_OK);
  EXPECT_EQ(inPlace.vt, VT_I4);
  EXPECT_EQ(inPlace.lVal, 42);
}

// make is a plain function pointer, so each run builds a fresh holder.
struct TextCase {
  const char* name;
  Variant (*make)();
  USHORT flags;
  const char* text;
};

// Integers print in full: 0x80 as VT_I1 is -128, and all ones as VT_UI8 is the largest value.
// Currency 12345 is 1.2345. Reals keep 15 significant digits (7 for VT_R4), with exponent form
// below 1E-04 and from 1E+15. Dates drop the date part on day 0 and the time at midnight.
const TextCase kTextCases[] = {
    {"empty", [] { return Variant(); }, 0, ""},
    {"i4", [] { return Variant(LONG{-42}); }, 0, "-42"},
    {"i2", [] { return Typed(VT_I2, -5 & 0xFFFF); }, 0, "-5"},
    {"ui1", [] { return Typed(VT_UI1, 255); }, 0, "255"},
    {"i1", [] { return Typed(VT_I1, 0x80); }, 0, "-128"},
    {"i8", [] { return Typed(VT_I8, -9000000000LL); }, 0, "-9000000000"},
    {"ui8", [] { return Typed(VT_UI8, -1); }, 0, "18446744073709551615"},
    {"ui4", [] { return Typed(VT_UI4, 0xFFFFFFFF); }, 0, "4294967295"},
    {"r8 fraction", [] { return Variant(4.6); }, 0, "4.6"},
    {"r8 integral", [] { return Variant(2.0); }, 0, "2"},
    {"r8 negative", [] { return Variant(-0.5); }, 0, "-0.5"},
    {"r8 fifteen digits", [] { return Variant(0.1 + 0.2); }, 0, "0.3"},
    {"r8 fifteen digits rounded", [] { return Variant(2.0 / 3.0); }, 0, "0.666666666666667"},
    {"r8 large", [] { return Variant(1e20); }, 0, "1E+20"},
    {"r8 below exponent", [] { return Variant(123456789012345.0); }, 0, "123456789012345"},
    {"r8 small", [] { return Variant(0.0001); }, 0, "0.0001"},
    {"r8 smaller", [] { return Variant(0.00001); }, 0, "1E-05"},
    {"r8 tiny", [] { return Variant(1.5e-7); }, 0, "1.5E-07"},
    {"r4", [] { return Real(VT_R4, 4.6); }, 0, "4.6"},
    {"cy", [] { return Typed(VT_CY, 12345); }, 0, "1.2345"},
    {"cy whole", [] { return Typed(VT_CY, 20000); }, 0, "2"},
    {"cy negative", [] { return Typed(VT_CY, -5000); }, 0, "-0.5"},
    {"bool numeric", [] { return Variant(true); }, 0, "-1"},
    {"bool alpha", [] { return Variant(true); }, VARIANT_ALPHABOOL, "True"},
    {"bool false", [] { return Variant(false); }, VARIANT_ALPHABOOL, "False"},
    {"date and time", [] { return Real(VT_DATE, 45000.5); }, 0, "15.03.2023 12:00:00"},
    {"date only", [] { return Real(VT_DATE, 2.0); }, 0, "01.01.1900"},
    {"time only", [] { return Real(VT_DATE, 0.25); }, 0, "06:00:00"},
    {"date before epoch", [] { return Real(VT_DATE, -1.25); }, 0, "29.12.1899 06:00:00"},
    {"date leap day", [] { return Real(VT_DATE, 43890.0); }, 0, "29.02.2020"},
    {"decimal", [] { return Decimal(12345, 2, true); }, 0, "-123.45"},
    {"decimal trailing zeros", [] { return Decimal(1500, 3, false); }, 0, "1.5"},
    {"decimal below one", [] { return Decimal(5, 3, false); }, 0, "0.005"},
};

class ChangeTypeToTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ChangeTypeToTextTest, GivesThePlatformText) {
  Variant v = GetParam().make();
  EXPECT_EQ(ToBstrText(v.Get(), GetParam().flags), GetParam().text);
}

// Test names may hold only letters, digits and underscores, so spaces in the row names become
// underscores.
INSTANTIATE_TEST_SUITE_P(Scalars, ChangeTypeToTextTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(VariantTest, ChangeTypeConvertsBetweenNumbersAndFromText) {
  struct Case {
    Variant (*make)();
    VARTYPE to;
    HRESULT hr;
    LONGLONG bits;  // expected value bits for integers
  };
  // Expected bits are masked to the target width, so -1 as VT_I2 and true as VT_BOOL are both
  // 0xFFFF. Halves round to even, 2.5 to 2 and 3.5 to 4, for reals and for currency 25000 and
  // 35000 alike.
  const Case cases[] = {
      {[] { return Variant(LONG{300}); }, VT_UI1, DISP_E_OVERFLOW, 0},
      {[] { return Variant(LONG{-1}); }, VT_UI4, DISP_E_OVERFLOW, 0},
      {[] { return Variant(LONG{-1}); }, VT_I2, S_OK, 0xFFFF},
      {[] { return Variant(2.5); }, VT_I4, S_OK, 2},
      {[] { return Variant(3.5); }, VT_I4, S_OK, 4},
      {[] { return Variant(-2.5); }, VT_I4, S_OK, -2 & 0xFFFFFFFF},
      {[] { return Variant(3e9); }, VT_I4, DISP_E_OVERFLOW, 0},
      {[] { return Variant(3e9); }, VT_UI4, S_OK, 3000000000LL},
      {[] { return Typed(VT_CY, 25000); }, VT_I4, S_OK, 2},
      {[] { return Typed(VT_CY, 35000); }, VT_I4, S_OK, 4},
      {[] { return Variant("12"); }, VT_I4, S_OK, 12},
      {[] { return Variant(" -7 "); }, VT_I2, S_OK, -7 & 0xFFFF},
      {[] { return Variant("1.5"); }, VT_I4, S_OK, 2},
      {[] { return Variant("1e3"); }, VT_I4, S_OK, 1000},
      {[] { return Variant("99999999999"); }, VT_I4, DISP_E_OVERFLOW, 0},
      {[] { return Variant("abc"); }, VT_I4, DISP_E_TYPEMISMATCH, 0},
      {[] { return Variant(""); }, VT_I4, DISP_E_TYPEMISMATCH, 0},
      {[] { return Variant("True"); }, VT_BOOL, S_OK, 0xFFFF},
      {[] { return Variant("0"); }, VT_BOOL, S_OK, 0},
      {[] { return Variant(LONG{5}); }, VT_BOOL, S_OK, 0xFFFF},
      {[] { return Variant(); }, VT_I4, S_OK, 0},
      {[] { return Typed(VT_NULL, 0); }, VT_I4, DISP_E_TYPEMISMATCH, 0},
      {[] { return Typed(VT_NULL, 0); }, VT_BSTR, DISP_E_TYPEMISMATCH, 0},
      {[] { return Typed(VT_ERROR, 0x80020004); }, VT_BSTR, DISP_E_TYPEMISMATCH, 0},
      {[] { return Typed(VT_ERROR, 5); }, VT_I4, DISP_E_TYPEMISMATCH, 0},
      {[] { return Variant(LONG{5}); }, VT_ERROR, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    Variant src = c.make();
    Variant out;
    EXPECT_EQ(VariantChangeType(out.Out(), &src.Get(), 0, c.to), c.hr) << src.vt() << " -> " << c.to;
    if (c.hr != S_OK) {
      // A failed conversion leaves the holder empty.
      EXPECT_EQ(out.vt(), VT_EMPTY);
      continue;
    }
    EXPECT_EQ(out.vt(), c.to);
    // Only the target's own bytes are compared: two for VT_I2 and VT_BOOL, one for VT_UI1, and
    // four otherwise.
    const size_t size = c.to == VT_I2 || c.to == VT_BOOL ? 2 : c.to == VT_UI1 ? 1 : 4;
    LONGLONG bits = 0;
    std::memcpy(&bits, &out.Get().llVal, size);
    EXPECT_EQ(bits, c.bits) << src.vt() << " -> " << c.to;
  }
}

TEST(VariantTest, ChangeTypeToRealsCurrencyDecimalAndDate) {
  Variant out;
  Variant text("4.6");
  ASSERT_EQ(VariantChangeType(out.Out(), &text.Get(), 0, VT_R8), S_OK);
  EXPECT_EQ(out.Get().dblVal, 4.6);

  Variant number(1.23456);
  // 1.23456 is 12345.6 ten-thousandths, rounded to 12346.
  ASSERT_EQ(VariantChangeType(out.Out(), &number.Get(), 0, VT_CY), S_OK);
  EXPECT_EQ(out.Get().cyVal.int64, 12346);

  ASSERT_EQ(VariantChangeType(out.Out(), &number.Get(), 0, VT_DECIMAL), S_OK);
  EXPECT_EQ(out.vt(), VT_DECIMAL);
  // The decimal keeps the double's shortest digits: mantissa 123456 at scale 5.
  EXPECT_EQ(out.Get().decVal.Lo64, 123456u);
  EXPECT_EQ(out.Get().decVal.scale, 5);
  EXPECT_EQ(ToBstrText(out.Get()), "1.23456");

  Variant date("15.03.2023 12:00:00");
  ASSERT_EQ(VariantChangeType(out.Out(), &date.Get(), 0, VT_DATE), S_OK);
  EXPECT_EQ(out.Get().date, 45000.5);
  Variant badDate("31.02.2023");
  // 31 February rolls into March, so the parse rejects it.
  EXPECT_EQ(VariantChangeType(out.Out(), &badDate.Get(), 0, VT_DATE), DISP_E_TYPEMISMATCH);

  Variant huge(1e39);
  // 1e39 exceeds the float range, the 64-bit currency range and a 96-bit decimal mantissa.
  EXPECT_EQ(VariantChangeType(out.Out(), &huge.Get(), 0, VT_R4), DISP_E_OVERFLOW);
  EXPECT_EQ(VariantChangeType(out.Out(), &huge.Get(), 0, VT_CY), DISP_E_OVERFLOW);
  EXPECT_EQ(VariantChangeType(out.Out(), &huge.Get(), 0, VT_DECIMAL), DISP_E_OVERFLOW);
}

TEST(VariantTest, ChangeTypeInPlaceReplacesTheValue) {
  Variant v("123");
  // In place: the source string is copied before the destination is cleared.
  ASSERT_EQ(VariantChangeType(&v.Get(), &v.Get(), 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt(), VT_I4);
  EXPECT_EQ(v.Get().lVal, 123);
  // A failed conversion leaves the destination alone.
  Variant dest("unchanged");
  Variant null = Typed(VT_NULL, 0);
  EXPECT_EQ(VariantChangeType(&dest.Get(), &null.Get(), 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(com::BstrToUtf8(dest.Get().bstrVal), "unchanged");
  // The VT_VOID target is refused before anything is converted, so dest is not touched.
  EXPECT_EQ(VariantChangeType(&dest.Get(), &v.Get(), 0, VT_VOID), DISP_E_BADVARTYPE);
}

TEST(VariantTest, ObjectsConvertThroughTheirDefaultProperty) {
  FakeObject object;
  object.value = Variant(LONG{7});
  {
    VARIANT d = Raw(VT_DISPATCH);
    d.pdispVal = &object;
    object.AddRef();
    Variant holder = Variant::Adopt(d);
    // The object's default property, 7, is what gets formatted.
    EXPECT_EQ(ToBstrText(holder.Get()), "7");
    Variant out;
    // VARIANT_NOVALUEPROP forbids reading the default property.
    EXPECT_EQ(VariantChangeType(out.Out(), &holder.Get(), VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(VariantChangeType(out.Out(), &holder.Get(), 0, VT_UNKNOWN), S_OK);
    // Querying for IUnknown returns the same object.
    EXPECT_EQ(out.Get().punkVal, static_cast<IUnknown*>(&object));
    object.value.Clear();
    EXPECT_EQ(VariantChangeType(out.Out(), &holder.Get(), 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  }
  // Every reference taken in the scope, including the one out got from QueryInterface, has been
  // released.
  EXPECT_EQ(object.refs, 1u);
}

TEST(VariantTest, HolderConstructorsAndOwnership) {
  EXPECT_EQ(Variant().vt(), VT_EMPTY);
  EXPECT_EQ(Variant(LONG{1}).vt(), VT_I4);
  EXPECT_EQ(Variant(1.5).vt(), VT_R8);
  EXPECT_EQ(Variant(true).Get().boolVal, VARIANT_TRUE);
  EXPECT_EQ(Variant("text").vt(), VT_BSTR);  // not a bool
  EXPECT_EQ(Variant(std::string("ș")).vt(), VT_BSTR);
  EXPECT_EQ(Variant(com::SafeArray::CreateVector(VT_VARIANT, 0, 0)).vt(), VT_ARRAY | VT_VARIANT);

  Variant s("moved");
  Variant t = std::move(s);
  // Moving leaves the source empty.
  EXPECT_EQ(s.vt(), VT_EMPTY);
  EXPECT_EQ(com::BstrToUtf8(t.Get().bstrVal), "moved");
  VARIANT raw = t.Detach();
  EXPECT_EQ(t.vt(), VT_EMPTY);
  t.Attach(raw);
  // Out gives an empty slot even though t held a value again, for the caller to fill.
  VARIANT* out = t.Out();
  EXPECT_EQ(out->vt, VT_EMPTY);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocString(OLESTR("filled"));
  EXPECT_EQ(com::BstrToUtf8(t.Get().bstrVal), "filled");
}

}  // namespace
