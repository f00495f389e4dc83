// The whole-number format of the version box.
#include "console/handlers/master_number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace console {
namespace {

// One row of the table: the value handed to FormatWholeNumber and the exact text it must return.
struct Case {
  double value;
  const char* text;
};

// The cases sit on both sides of each half and of zero: 2.5 gives "3" and -2.5 gives "-3", while
// 2.4999999 stays at "2"; the small negatives -0.0, -0.4 and -0.49999 must print "0" with no minus
// sign.
TEST(FormatWholeNumber, RoundsToTheNearestWholeNumberWithHalvesAwayFromZero) {
  const Case cases[] = {
      {0, "0"},           {12, "12"},        {7, "7"},          {4.6, "5"},          {0.4, "0"},
      {0.5, "1"},         {1.5, "2"},        {2.5, "3"},        {-2.5, "-3"},        {-0.5, "-1"},
      {-1.4, "-1"},       {-4.6, "-5"},      {2.4999999, "2"},  {99.5, "100"},       {-12, "-12"},
      {1234567.5, "1234568"},                {-0.0, "0"},       {-0.4, "0"},         {-0.49999, "0"},
  };
  // The input is streamed into the failure message, so a failing row names its own value.
  for (const Case& c : cases) EXPECT_EQ(FormatWholeNumber(c.value), c.text) << "value " << c.value;
}

// 2^31 and past it, 1e20, and the largest double must all come out as plain digits; the largest
// has 309 of them.
TEST(FormatWholeNumber, WritesEveryDigitWithoutGroupingOrExponent) {
  EXPECT_EQ(FormatWholeNumber(2147483647.0), "2147483647");
  EXPECT_EQ(FormatWholeNumber(-2147483648.0), "-2147483648");
  // 1e15 + 0.5 is held exactly, so it is a true half and rounds away from zero to ...001.
  EXPECT_EQ(FormatWholeNumber(1e15 + 0.5), "1000000000000001");  // half of an exact double
  EXPECT_EQ(FormatWholeNumber(1e20), "100000000000000000000");
  EXPECT_EQ(FormatWholeNumber(-1e20), "-100000000000000000000");
  const std::string largest = FormatWholeNumber(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.size(), 309u);
  EXPECT_EQ(largest.substr(0, 6), "179769");
}

TEST(FormatWholeNumber, NamesTheValuesThatAreNoNumbers) {
  EXPECT_EQ(FormatWholeNumber(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatWholeNumber(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FormatWholeNumber(-std::numeric_limits<double>::infinity()), "-INF");
}

}  // namespace
}  // namespace console
