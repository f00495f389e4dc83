/*
 * Tests the text-list layer from both ends. MakeStringArray builds arrays that ReadTextList reads
 * back unchanged. ReadTexts follows references and reads variant arrays with any lower bound. Each
 * kind of input that is not a list gives a fault record naming the type, dimension count or
 * element index found, and ReadTextList throws com::Error on the same inputs.
 */
#include "com/textlist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/olecheck.h"

namespace {

using com::Bstr;
using com::Variant;

// Builds a VARIANT with every byte zeroed and only the tag set, so the pointers in its union start
// null; nothing owns it unless it is handed to Variant::Adopt.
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
  // The cases cover an empty list (bounds 0 .. -1), one item, and a list with an empty text,
  // non-ASCII letters and an embedded NUL, all of which must survive the UTF-8/UTF-16 round trip.
  const Case cases[] = {{{}}, {{"one"}}, {{"1;Furnizor;RO123", "", "ăîș~țâ", std::string("a\0b", 3)}}};
  for (const Case& c : cases) {
    Variant v = com::MakeStringArray(c.items);
    ASSERT_EQ(v.vt(), VT_ARRAY | VT_BSTR);
    SAFEARRAY* psa = v.Get().parray;
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    // Starting at 99 shows that the bound calls really wrote the values checked below.
    LONG lo = 99, hi = 99;
    SafeArrayGetLBound(psa, 1, &lo);
    SafeArrayGetUBound(psa, 1, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, static_cast<LONG>(c.items.size()) - 1);
    EXPECT_EQ(com::ReadTextList(v.Get()), c.items);
  }
}

TEST(TextListTest, FollowsReferencesToArrays) {
  Variant list = com::MakeStringArray({"a", "b"});
  VARIANT byVariant = Raw(VT_BYREF | VT_VARIANT);
  byVariant.pvarVal = &list.Get();
  EXPECT_EQ(com::ReadTextList(byVariant), (std::vector<std::string>{"a", "b"}));

  // This second reference points at a SAFEARRAY* rather than at a variant; pparray holds the
  // address of psa, so psa must outlive byArray.
  SAFEARRAY* psa = list.Get().parray;
  VARIANT byArray = Raw(VT_BYREF | VT_ARRAY | VT_BSTR);
  byArray.pparray = &psa;
  EXPECT_EQ(com::ReadTextList(byArray), (std::vector<std::string>{"a", "b"}));
}

TEST(TextListTest, ReadsStringsAndVariantsHoldingStringsWithAnyBounds) {
  // The elements used are -2 and -1, which shows that bounds are read from the array and not
  // assumed to start at zero.
  com::SafeArray mixed = com::SafeArray::CreateVector(VT_VARIANT, -2, 2);
  Bstr held("by reference");
  BSTR raw = held.Get();
  Variant text("text");
  // A variant element holding a reference to a BSTR; raw borrows the string of held, so held must
  // outlive the read.
  VARIANT ref = Raw(VT_BYREF | VT_BSTR);
  ref.pbstrVal = &raw;
  ASSERT_EQ(mixed.Put(-2, &text.Get()), S_OK);
  ASSERT_EQ(mixed.Put(-1, &ref), S_OK);
  // The temporary Variant frees the array at the end of this statement, after ReadTexts has copied
  // the texts into read.items.
  const com::TextListRead read = com::ReadTexts(Variant(std::move(mixed)).Get());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.items, (std::vector<std::string>{"text", "by reference"}));
}

TEST(TextListTest, WhatIsNotAListOfTextsIsAFaultNamingWhatWasFound) {
  struct Case {
    const char* name;
    Variant (*make)();
    com::TextListFault fault;
    VARTYPE vt;
    int64_t index;
  };
  // Here vt is the type found for kNotAnArray, kElementType and kElementNotText, and it stays
  // VT_EMPTY in the other cases listed.
  const Case cases[] = {
      {"number", [] { return Variant(LONG{3}); }, com::TextListFault::kNotAnArray, VT_I4, 0},
      {"empty", [] { return Variant(); }, com::TextListFault::kNotAnArray, VT_EMPTY, 0},
      {"null array", [] { return Variant::Adopt(Raw(VT_ARRAY | VT_BSTR)); }, com::TextListFault::kNullArray, VT_EMPTY, 0},
      {"array of numbers", [] { return Variant(com::SafeArray::CreateVector(VT_I4, 0, 2)); },
       com::TextListFault::kElementType, VT_I4, 0},
      {"two dimensions", [] { return Variant(com::SafeArray::Create(VT_BSTR, {{2, 0}, {2, 0}})); },
       com::TextListFault::kDimensions, VT_EMPTY, 0},
      {"number among texts", [] {
         // Elements 5 and 6 hold a text and then a double, so the fault reports index 6 with
         // VT_R8: the array's own index, not a zero-based position.
         com::SafeArray a = com::SafeArray::CreateVector(VT_VARIANT, 5, 2);
         Variant first("first"), second(4.5);
         EXPECT_EQ(a.Put(5, &first.Get()), S_OK);
         EXPECT_EQ(a.Put(6, &second.Get()), S_OK);
         return Variant(std::move(a));
       }, com::TextListFault::kElementNotText, VT_R8, 6},
  };
  for (const Case& c : cases) {
    Variant v = c.make();
    const com::TextListRead read = com::ReadTexts(v.Get());
    EXPECT_EQ(read.fault, c.fault) << c.name;
    EXPECT_EQ(read.vt, c.vt) << c.name;
    EXPECT_EQ(read.index, c.index) << c.name;
    EXPECT_TRUE(read.items.empty()) << c.name;
    EXPECT_THROW(com::ReadTextList(v.Get()), com::Error) << c.name;
  }
  // A by-reference variant whose pvarVal is null because Raw zeroed it.
  VARIANT nullRef = Raw(VT_BYREF | VT_VARIANT);
  EXPECT_EQ(com::ReadTexts(nullRef).fault, com::TextListFault::kNullReference);
  // A 2 by 2 grid of strings; the dims field reports the two dimensions, which the kDimensions
  // case above does not check.
  Variant grid(com::SafeArray::Create(VT_BSTR, {{2, 0}, {2, 0}}));
  EXPECT_EQ(com::ReadTexts(grid.Get()).dims, 2u);
}

}  // namespace
