#include "com/textlist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/fake_object_test.h"
#include "com/olecheck.h"

namespace {

using com::Variant;

VARIANT Raw(VARTYPE vt) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  v.vt = vt;
  return v;
}

TEST(TextListTest, StringArrayHasBoundsZeroToCountMinusOne) {
  struct Case {
    std::vector<std::string> items;
  };
  const Case cases[] = {{{}}, {{"one"}}, {{"1;Furnizor;RO123", "", "ăîș~țâ", std::string("a\0b", 3)}}};
  for (const Case& c : cases) {
    Variant v = com::MakeStringArray(c.items);
    ASSERT_EQ(v.vt(), VT_ARRAY | VT_BSTR);
    SAFEARRAY* psa = v.Get().parray;
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    LONG lo = 99, hi = 99;
    SafeArrayGetLBound(psa, 1, &lo);
    SafeArrayGetUBound(psa, 1, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, static_cast<LONG>(c.items.size()) - 1);
    EXPECT_EQ(com::ReadTextList(v.Get()), c.items);
  }
}

TEST(TextListTest, ReadsFromLowToHighBoundOfAnyElementType) {
  com::SafeArray numbers = com::SafeArray::CreateVector(VT_I4, -1, 3);
  for (LONG i = -1; i <= 1; ++i) {
    LONG value = i * 10;
    ASSERT_EQ(SafeArrayPutElement(numbers.Get(), &i, &value), S_OK);
  }
  EXPECT_EQ(com::ReadTextList(Variant(std::move(numbers)).Get()), (std::vector<std::string>{"-10", "0", "10"}));

  com::SafeArray mixed = com::SafeArray::CreateVector(VT_VARIANT, 0, 4);
  Variant values[] = {Variant("text"), Variant(4.6), Variant(true), Variant()};
  for (LONG i = 0; i < 4; ++i) ASSERT_EQ(mixed.Put(i, &values[i].Get()), S_OK);
  EXPECT_EQ(com::ReadTextList(Variant(std::move(mixed)).Get()),
            (std::vector<std::string>{"text", "4.6", "True", ""}));
}

TEST(TextListTest, FollowsReferencesToArrays) {
  Variant list = com::MakeStringArray({"a", "b"});
  VARIANT byVariant = Raw(VT_BYREF | VT_VARIANT);
  byVariant.pvarVal = &list.Get();
  EXPECT_EQ(com::ReadTextList(byVariant), (std::vector<std::string>{"a", "b"}));

  SAFEARRAY* psa = list.Get().parray;
  VARIANT byArray = Raw(VT_BYREF | VT_ARRAY | VT_BSTR);
  byArray.pparray = &psa;
  EXPECT_EQ(com::ReadTextList(byArray), (std::vector<std::string>{"a", "b"}));
}

TEST(TextListTest, VariantWithoutArrayIsAnEmptyList) {
  Variant values[] = {Variant(), Variant("not a list"), Variant(LONG{3})};
  for (const Variant& v : values) EXPECT_TRUE(com::ReadTextList(v.Get()).empty()) << v.vt();
  VARIANT null = Raw(VT_NULL);
  EXPECT_TRUE(com::ReadTextList(null).empty());
  VARIANT nullArray = Raw(VT_ARRAY | VT_BSTR);
  EXPECT_TRUE(com::ReadTextList(nullArray).empty());
  Variant inner("scalar");
  VARIANT ref = Raw(VT_BYREF | VT_VARIANT);
  ref.pvarVal = &inner.Get();
  EXPECT_TRUE(com::ReadTextList(ref).empty());
}

TEST(TextListTest, TwoDimensionalArrayFailsAtTheFirstRead) {
  Variant grid(com::SafeArray::Create(VT_BSTR, {{2, 0}, {2, 0}}));
  int visited = 0;
  try {
    com::ForEachText(grid.Get(), [&](std::string) { ++visited; });
    FAIL() << "no exception";
  } catch (const com::Error& e) {
    EXPECT_STREQ(e.what(), "Variant or safe array index out of bounds");
  }
  EXPECT_EQ(visited, 0);
  // With nothing in the first dimension nothing is read.
  Variant empty(com::SafeArray::Create(VT_BSTR, {{0, 0}, {2, 0}}));
  EXPECT_TRUE(com::ReadTextList(empty.Get()).empty());
}

TEST(TextListTest, UnconvertibleElementStopsTheVisit) {
  com::SafeArray a = com::SafeArray::CreateVector(VT_VARIANT, 0, 2);
  Variant first("first");
  VARIANT null = Raw(VT_NULL);
  ASSERT_EQ(a.Put(0, &first.Get()), S_OK);
  ASSERT_EQ(a.Put(1, &null), S_OK);
  std::vector<std::string> seen;
  EXPECT_THROW(com::ForEachText(Variant(std::move(a)).Get(), [&](std::string s) { seen.push_back(s); }), com::Error);
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

struct TextCase {
  const char* name;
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
       v.date = 45000.75;
       return Variant::Adopt(v);
     }, "15.03.2023 18:00:00"},
    {"currency", [] {
       VARIANT v = Raw(VT_CY);
       v.cyVal.int64 = 1234500;
       return Variant::Adopt(v);
     }, "123.45"},
    {"error", [] {
       VARIANT v = Raw(VT_ERROR);
       v.scode = 5;
       return Variant::Adopt(v);
     }, "5"},
};

class VariantToTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(VariantToTextTest, GivesTheConsoleText) {
  Variant v = GetParam().make();
  EXPECT_EQ(com::VariantToText(v.Get()), GetParam().text);
  VARIANT ref = Raw(VT_BYREF | VT_VARIANT);
  ref.pvarVal = &v.Get();
  EXPECT_EQ(com::VariantToText(ref), GetParam().text) << "through a reference";
}

INSTANTIATE_TEST_SUITE_P(Scalars, VariantToTextTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(VariantToTextTest, UnconvertibleTypesThrowWithTheirNames) {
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
      com::VariantToText(c.v);
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const com::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(object.refs, 1u);
}

}  // namespace
