// How the console writes values and lists of values as text.
#include "console/form/value_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "com/com.h"
#include "com/fake_object_test.h"

namespace console {
namespace {

using com::Variant;

// Builds a VARIANT by hand with every byte zeroed and only the type set, so every pointer member
// starts null. Nothing here clears it, so tests set on it only members whose data someone else
// owns, or plain numbers.
VARIANT Raw(VARTYPE vt) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  v.vt = vt;
  return v;
}

// Collects the visited texts in visiting order so a test can compare the whole list at once. An
// exception from ForEachText leaves this function with whatever had been pushed before it.
std::vector<std::string> Texts(const VARIANT& v) {
  std::vector<std::string> out;
  ForEachText(v, [&out](std::string text) { out.push_back(std::move(text)); });
  return out;
}

TEST(ValueTextTest, ReadsFromLowToHighBoundOfAnyElementType) {
  // Going by the loop below, the second argument is the low bound and the third the element count,
  // so the indexes run from -1 to 1.
  com::SafeArray numbers = com::SafeArray::CreateVector(VT_I4, -1, 3);
  for (LONG i = -1; i <= 1; ++i) {
    LONG value = i * 10;
    ASSERT_EQ(SafeArrayPutElement(numbers.Get(), &i, &value), S_OK);
  }
  // Index -1 comes out first, which shows the visit starts at the array's own low bound and not at
  // 0.
  EXPECT_EQ(Texts(Variant(std::move(numbers)).Get()), (std::vector<std::string>{"-10", "0", "10"}));

  // Each variant element goes through VariantToText on its own. The empty variant still counts as
  // an element and gives "", so the list has four entries.
  com::SafeArray mixed = com::SafeArray::CreateVector(VT_VARIANT, 0, 4);
  Variant values[] = {Variant("text"), Variant(4.6), Variant(true), Variant()};
  for (LONG i = 0; i < 4; ++i) ASSERT_EQ(mixed.Put(i, &values[i].Get()), S_OK);
  EXPECT_EQ(Texts(Variant(std::move(mixed)).Get()),
            (std::vector<std::string>{"text", "4.6", "True", ""}));
}

// The by-reference wrappers only borrow list's variant and array pointer, so list must outlive
// both reads.
TEST(ValueTextTest, FollowsReferencesToArrays) {
  Variant list = com::MakeStringArray({"a", "b"});
  VARIANT byVariant = Raw(VT_BYREF | VT_VARIANT);
  byVariant.pvarVal = &list.Get();
  EXPECT_EQ(Texts(byVariant), (std::vector<std::string>{"a", "b"}));

  SAFEARRAY* psa = list.Get().parray;
  // VT_BYREF | VT_ARRAY points at a SAFEARRAY* variable rather than at the array, hence the local
  // psa whose address is taken.
  VARIANT byArray = Raw(VT_BYREF | VT_ARRAY | VT_BSTR);
  byArray.pparray = &psa;
  EXPECT_EQ(Texts(byArray), (std::vector<std::string>{"a", "b"}));
}

TEST(ValueTextTest, VariantWithoutArrayIsAnEmptyList) {
  Variant values[] = {Variant(), Variant("not a list"), Variant(LONG{3})};
  for (const Variant& v : values) EXPECT_TRUE(Texts(v.Get()).empty()) << v.vt();
  // VT_NULL visits nothing here, although VariantToText throws for it.
  VARIANT null = Raw(VT_NULL);
  EXPECT_TRUE(Texts(null).empty());
  // Raw left parray null, so this variant names an array type but holds no array.
  VARIANT nullArray = Raw(VT_ARRAY | VT_BSTR);
  EXPECT_TRUE(Texts(nullArray).empty());
  Variant inner("scalar");
  // A reference is followed first, and what it reaches is a scalar, so this is an empty list too.
  VARIANT ref = Raw(VT_BYREF | VT_VARIANT);
  ref.pvarVal = &inner.Get();
  EXPECT_TRUE(Texts(ref).empty());
}

// Per the header, a second dimension makes the first element read fail. The callback is therefore
// never reached, and visited must stay 0.
TEST(ValueTextTest, TwoDimensionalArrayFailsAtTheFirstRead) {
  Variant grid(com::SafeArray::Create(VT_BSTR, {{2, 0}, {2, 0}}));
  int visited = 0;
  try {
    ForEachText(grid.Get(), [&](std::string) { ++visited; });
    FAIL() << "no exception";
  } catch (const com::Error& e) {
    EXPECT_STREQ(e.what(), "Variant or safe array index out of bounds");
  }
  EXPECT_EQ(visited, 0);
  // With nothing in the first dimension nothing is read.
  Variant empty(com::SafeArray::Create(VT_BSTR, {{0, 0}, {2, 0}}));
  EXPECT_TRUE(Texts(empty.Get()).empty());
}

// The element conversions are not checked up front: "first" is visited, then the VT_NULL element
// throws and ends the visit.
TEST(ValueTextTest, UnconvertibleElementStopsTheVisit) {
  com::SafeArray a = com::SafeArray::CreateVector(VT_VARIANT, 0, 2);
  Variant first("first");
  VARIANT null = Raw(VT_NULL);
  ASSERT_EQ(a.Put(0, &first.Get()), S_OK);
  ASSERT_EQ(a.Put(1, &null), S_OK);
  std::vector<std::string> seen;
  EXPECT_THROW(ForEachText(Variant(std::move(a)).Get(), [&](std::string s) { seen.push_back(s); }), com::Error);
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

struct TextCase {
  const char* name;
  // A function pointer rather than a stored Variant, so each test run builds a fresh value. The
  // captureless lambdas in the table convert to it.
  Variant (*make)();
  const char* text;
};

const TextCase kTextCases[] = {
    {"empty", [] { return Variant(); }, ""},
    {"string", [] { return Variant("Date valide ăș"); }, "Date valide ăș"},
    {"integer", [] { return Variant(LONG{-17}); }, "-17"},
    {"double", [] { return Variant(4.6); }, "4.6"},
    {"whole double", [] { return Variant(2.0); }, "2"},
    {"true", [] { return Variant(true); }, "True"},
    {"false", [] { return Variant(false); }, "False"},
    {"date", [] {
       VARIANT v = Raw(VT_DATE);
       // The whole part counts days and the fraction 0.75 is three quarters of a day, which gives
       // the time 18:00:00.
       v.date = 45000.75;
       return Variant::Adopt(v);
     }, "15.03.2023 18:00:00"},
    {"currency", [] {
       VARIANT v = Raw(VT_CY);
       // VT_CY holds the value times 10000: 1234500 / 10000 = 123.45, printed without trailing
       // zeros.
       v.cyVal.int64 = 1234500;
       return Variant::Adopt(v);
     }, "123.45"},
    {"error", [] {
       VARIANT v = Raw(VT_ERROR);
       // VT_ERROR shows its scode in decimal.
       v.scode = 5;
       return Variant::Adopt(v);
     }, "5"},
};

class VariantToTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(VariantToTextTest, GivesTheConsoleText) {
  Variant v = GetParam().make();
  EXPECT_EQ(VariantToText(v.Get()), GetParam().text);
  // Every case must give the same text through a VT_BYREF | VT_VARIANT reference.
  VARIANT ref = Raw(VT_BYREF | VT_VARIANT);
  ref.pvarVal = &v.Get();
  EXPECT_EQ(VariantToText(ref), GetParam().text) << "through a reference";
}

INSTANTIATE_TEST_SUITE_P(Scalars, VariantToTextTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           // Test names may hold only letters, digits and underscores, so "whole
                           // double" becomes "whole_double".
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(VariantToTextTest, UnconvertibleTypesThrowWithTheirNames) {
  // A stack object whose address is put straight into the raw variants below. Nothing clears those
  // variants.
  com::testing::FakeObject object;
  struct Case {
    VARIANT v;
    const char* message;
  };
  VARIANT null = Raw(VT_NULL);
  VARIANT unknown = Raw(VT_UNKNOWN);
  unknown.punkVal = &object;
  VARIANT dispatch = Raw(VT_DISPATCH);
  dispatch.pdispVal = &object;
  Variant array = com::MakeStringArray({"x"});
  const Case cases[] = {
      {null, "Could not convert variant of type (Null) into type (OleStr)"},
      {unknown, "Could not convert variant of type (Unknown) into type (OleStr)"},
      {dispatch, "Could not convert variant of type (Dispatch) into type (OleStr)"},
      {array.Get(), "Could not convert variant of type (Array OleStr) into type (OleStr)"},
  };
  for (const Case& c : cases) {
    try {
      VariantToText(c.v);
      // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const com::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The count is expected at 1 after all four throws: a failed conversion of an object leaves no
  // reference behind.
  EXPECT_EQ(object.refs, 1u);
}

}  // namespace
}  // namespace console
