/*
 * Checks HeightMap by mirroring every change in a plain vector of row counts per line. After
 * appends, measurements and replacements, each line's first row, the line and offset at each row,
 * and the total must agree with that vector. A second test checks what happens to rows outside the
 * text and to a height of zero.
 */
#include "ui/height_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ui {
namespace {

// The map against a plain vector of heights through appends, measurements
// and replacements, over several blocks: every line's first row, and the
// line at every row, must agree.
TEST(HeightMap, AgreesWithAPlainListOfHeights) {
  HeightMap map;
  std::vector<std::int64_t> plain;
  for (int i = 0; i < 5000; ++i) {
    const std::int64_t rows = 1 + i % 3;
    map.Append(rows);
    plain.push_back(rows);
  }
  auto check = [&](const char* after) {
    ASSERT_EQ(map.Count(), plain.size()) << after;
    std::int64_t row = 0;
    for (std::size_t line = 0; line < plain.size(); ++line) {
      ASSERT_EQ(map.RowOf(line), row) << after << ", line " << line;
      for (std::int64_t k = 0; k < plain[line]; ++k) {
        const HeightMap::Position at = map.At(row + k);
        ASSERT_EQ(at.line, line) << after << ", row " << row + k;
        ASSERT_EQ(at.rowInLine, k) << after;
      }
      row += plain[line];
    }
    EXPECT_EQ(map.TotalRows(), row) << after;
    // One past the last line, RowOf gives the total row count.
    EXPECT_EQ(map.RowOf(plain.size()), row) << after;
  };
  check("appends");

  map.SetMeasured(10, 7);
  plain[10] = 7;
  map.SetMeasured(4999, 1);
  plain[4999] = 1;
  EXPECT_TRUE(map.Measured(10));
  EXPECT_FALSE(map.Measured(11));
  check("measurements");

  // Replaces 2500 lines from 1000 with 3 new lines; the callback gets indices 0 to 2, giving
  // heights 4, 5 and 6.
  map.Replace(1000, 2500, 3, [](std::size_t i) { return static_cast<std::int64_t>(i + 4); });
  plain.erase(plain.begin() + 1000, plain.begin() + 3500);
  plain.insert(plain.begin() + 1000, {4, 5, 6});
  EXPECT_FALSE(map.Measured(1000));
  check("a replacement of many lines");

  map.Replace(0, 0, 2000, [](std::size_t) { return 2; });
  plain.insert(plain.begin(), 2000, 2);
  check("an insertion at the start");
}

TEST(HeightMap, RowsOutsideTheTextAreClampedAndHeightsAtLeastOne) {
  HeightMap map;
  map.Append(2);
  map.Append(0);  // no line takes less than a row
  EXPECT_EQ(map.Rows(1), 1);
  EXPECT_EQ(map.TotalRows(), 3);
  EXPECT_EQ(map.At(-5).line, 0u);
  const HeightMap::Position past = map.At(100);
  EXPECT_EQ(past.line, 1u);
  EXPECT_EQ(past.rowInLine, 0);
  map.Clear();
  EXPECT_EQ(map.TotalRows(), 0);
}

}  // namespace
}  // namespace ui
