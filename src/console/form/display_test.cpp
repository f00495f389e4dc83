// Show the result list and show the message list.
#include "console/form/display.h"

#include <gtest/gtest.h>

#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FakeServer;
using testing::FormHarness;
using testing::Reply;
using testing::StringArray;
using Lines = std::vector<std::string>;

// Builds a variant array with four elements at indexes 0 to 3: a negative LONG, a double, an empty
// variant and a string. The test can then check that numbers go through VariantChangeType, that
// VT_EMPTY becomes an empty line and that a string passes unchanged.
com::Variant NumberArray() {
  com::SafeArray a = com::SafeArray::CreateVector(VT_VARIANT, 0, 4);
  com::Variant values[] = {com::Variant(LONG{-12}), com::Variant(4.5), com::Variant(), com::Variant("x")};
  for (LONG i = 0; i < 4; ++i) EXPECT_EQ(a.Put(i, &values[i].Get()), S_OK);
  return com::Variant(std::move(a));
}

// Three strings "row 0" to "row 2", with the element at `index` turned into VT_NULL, which
// VariantToText refuses. The rows before `index` are the ones a caller should still see. An index
// outside 0 to 2 leaves all three strings.
com::Variant ArrayWithNullAt(LONG index) {
  com::SafeArray a = com::SafeArray::CreateVector(VT_VARIANT, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    com::Variant v("row " + std::to_string(i));
    if (i == index) {
      v.Clear();
      v.Get().vt = VT_NULL;
    }
    EXPECT_EQ(a.Put(i, &v.Get()), S_OK);
  }
  return com::Variant(std::move(a));
}

// A two-dimensional BSTR array. ReadElement rejects any array whose dimension count is not 1, so
// the first read throws before any line is added.
com::Variant TwoDimensional() {
  com::SafeArray a = com::SafeArray::Create(VT_BSTR, {{2, 0}, {2, 0}});
  return com::Variant(std::move(a));
}

// Each test gets a fresh FormHarness, and panel() is that form's Erori memo.
class ShowResultListTest : public ::testing::Test {
 protected:
  ui::Memo& panel() { return *h.Form().Erori; }
  FormHarness h;
};

// The array starts at index 1, so the walk from the low to the high bound is checked on a bound
// other than 0.
TEST_F(ShowResultListTest, AppendsTheElementsFromLowToHighBound) {
  panel().Append("before");
  ShowResultList(StringArray({"one", "two", "three"}, 1).Get(), panel());
  EXPECT_EQ(panel().Lines(), (Lines{"before", "one", "two", "three"}));
}

// Bounds at both ends of LONG. The loops count with int64_t, so one element at 2147483647 stops
// when i reaches 2147483648 instead of wrapping to the lowest LONG and running on.
TEST_F(ShowResultListTest, ArraysAtBothEndsOfTheIndexRangeShowEveryElement) {
  ShowResultList(StringArray({"x", "y", "z"}, 2147483647 - 2).Get(), panel());
  ShowResultList(StringArray({"a", "b"}, -2147483647 - 1).Get(), panel());
  ShowResultList(StringArray({"top"}, 2147483647).Get(), panel());
  EXPECT_EQ(panel().Lines(), (Lines{"x", "y", "z", "a", "b", "top"}));

  ui::StringList buffer;
  ShowResultList(StringArray({"x", "y"}, 2147483647 - 1).Get(), buffer);
  EXPECT_EQ(buffer.Lines(), (Lines{"x", "y"}));
  ShowResultList(StringArray({"b", "a"}, 2147483647 - 1).Get(), *h.Form().LLuni);
  EXPECT_EQ(h.Form().LLuni->Items(), (Lines{"a", "b"}));
}

// Neither an empty variant, null, a string nor a number carries VT_ARRAY, so ArrayOf finds no
// array. The array without elements gives no index to visit either.
TEST_F(ShowResultListTest, ShapesThatAppendNothing) {
  com::Variant empty;
  com::Variant null;
  null.Get().vt = VT_NULL;
  com::Variant text("single string");
  com::Variant number(LONG{7});
  com::Variant noElements = StringArray({});
  for (const com::Variant* v : {&empty, &null, &text, &number, &noElements}) {
    ShowResultList(v->Get(), panel());
    EXPECT_TRUE(panel().Lines().empty()) << "vt " << v->vt();
  }
}

TEST_F(ShowResultListTest, ConvertsNumbersAndEmptyElements) {
  ShowResultList(NumberArray().Get(), panel());
  EXPECT_EQ(panel().Lines(), (Lines{"-12", "4.5", "", "x"}));
}

// The memo splits "a\r\nb" into two lines, while a StringList keeps one entry per element.
TEST_F(ShowResultListTest, ElementsWithLineBreaksBecomeSeveralLines) {
  ShowResultList(StringArray({"a\r\nb", "c\r\nd"}).Get(), panel());
  EXPECT_EQ(panel().Lines(), (Lines{"a", "b", "c", "d"}));

  ui::StringList buffer;
  ShowResultList(StringArray({"a\r\nb"}).Get(), buffer);
  EXPECT_EQ(buffer.Lines(), (Lines{"a\r\nb"})) << "a row buffer keeps one entry per element";
}

// In the memo overload, the line store is appended in the catch before the rethrow, so rows 0 and
// 1 survive. The StringList gets each element as it is read, so row 0 is already in it when row 1
// throws.
TEST_F(ShowResultListTest, ANullElementEndsWithAnErrorAfterTheRowsBeforeIt) {
  EXPECT_THROW(ShowResultList(ArrayWithNullAt(2).Get(), panel()), com::Error);
  EXPECT_EQ(panel().Lines(), (Lines{"row 0", "row 1"}));

  ui::StringList buffer;
  EXPECT_THROW(ShowResultList(ArrayWithNullAt(1).Get(), buffer), com::Error);
  EXPECT_EQ(buffer.Lines(), (Lines{"row 0"}));
}

TEST_F(ShowResultListTest, ATwoDimensionalArrayEndsWithAnErrorAtTheFirstRead) {
  EXPECT_THROW(ShowResultList(TwoDimensional().Get(), panel()), com::Error);
  EXPECT_TRUE(panel().Lines().empty());
}

// The expected order a, b, C is not plain byte order, where "C" would come before "a".
TEST_F(ShowResultListTest, IntoAListBoxTheItemsAreSorted) {
  ShowResultList(StringArray({"b", "C", "a"}).Get(), *h.Form().LLuni);
  EXPECT_EQ(h.Form().LLuni->Items(), (Lines{"a", "b", "C"}));
}

// GetErori is called exactly once. Its first message holds a CRLF and becomes two panel lines
// after the line already there.
TEST_F(ShowResultListTest, ShowMessageListAppendsTheServerMessages) {
  h.Local().Messages({"m1\r\nm1b", "m2"});
  panel().Append("before");
  ShowMessageList(h.Local(), panel());
  EXPECT_EQ(panel().Lines(), (Lines{"before", "m1", "m1b", "m2"}));
  EXPECT_EQ(h.Local().CallNames(), (Lines{"GetErori"}));
}

// OleCheck throws with the server's text and HRESULT before ShowResultList runs, so nothing
// reaches the panel.
TEST_F(ShowResultListTest, ShowMessageListFailingRaisesAndAppendsNothing) {
  h.Local().On("GetErori", Reply::Failure(E_FAIL, "GetErori a esuat"));
  try {
    ShowMessageList(h.Local(), panel());
    FAIL() << "no exception";
  } catch (const com::OleError& e) {
    EXPECT_STREQ(e.what(), "GetErori a esuat");
    EXPECT_EQ(e.code(), E_FAIL);
  }
  EXPECT_TRUE(panel().Lines().empty());
}

}  // namespace
}  // namespace console
