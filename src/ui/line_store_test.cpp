/*
 * Checks LineStore against plain vectors of strings. It covers how Add and AddNormalized split
 * text, Replace across chunk boundaries, Splice of small and large stores, PopBack, and AppendText
 * over ranges. The helpers build numbered rows and read every line back two ways.
 */
#include "ui/line_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
namespace {

using Lines = std::vector<std::string>;

Lines All(const LineStore& store) {
  Lines lines;
  store.ForEach(0, store.Count(), [&](std::string_view line) { lines.emplace_back(line); });
  // Each line is read through both ForEach and Line, so the two lookup paths must agree
  // everywhere.
  for (std::size_t i = 0; i < store.Count(); ++i) EXPECT_EQ(store.Line(i), lines[i]) << i;
  return lines;
}

std::string Row(std::size_t i) { return "row " + std::to_string(i); }

LineStore Rows(std::size_t count) {
  LineStore store;
  for (std::size_t i = 0; i < count; ++i) store.Add(Row(i));
  return store;
}

// Unlike SplitText, Add keeps the empty piece after a final break: "\n\r" yields three empty
// lines.
TEST(LineStore, AddSplitsAtEveryBreakLikeTheMemo) {
  struct Case {
    std::string in;
    Lines lines;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\r\n", {"a", ""}},
      {"\n\r", {"", "", ""}},
      {"ș ț\r\n", {"ș ț", ""}},
  };
  for (const auto& c : cases) {
    LineStore store;
    store.Add(c.in);
    EXPECT_EQ(All(store), c.lines) << c.in;
  }
  LineStore normalized;
  normalized.AddNormalized("x\n\ny\n");
  EXPECT_EQ(All(normalized), (Lines{"x", "", "y"}));
  // Bytes counts line text only: "x", "" and "y" make 2 bytes, with no '\n'.
  EXPECT_EQ(normalized.Bytes(), 2u);
}

// Enough lines for many chunks, so that edits cross chunk boundaries.
TEST(LineStore, ReplaceKeepsEveryOtherLineAcrossChunks) {
  // At most 4096 lines fit a chunk, so 20,000 short rows fill several chunks.
  constexpr std::size_t kCount = 20'000;
  LineStore store = Rows(kCount);
  Lines expected;
  for (std::size_t i = 0; i < kCount; ++i) expected.push_back(Row(i));

  constexpr std::size_t kLast = SIZE_MAX;  // the last line, wherever it is then
  struct Step {
    std::size_t first, count;
    Lines with;
  } steps[] = {
      {0, 1, {"first"}},                       // one line changed in place
      {4095, 2, {"a", "b", "c"}},              // across a chunk boundary, one more line
      {100, 9000, {}},                         // many chunks removed
      {5000, 0, Lines(5000, "inserted")},      // many lines inserted in the middle
      {kLast, 1, {"last", ""}},                // at the end
  };
  for (const auto& step : steps) {
    // The last index changes after each step, so the SIZE_MAX marker is resolved here, not in the
    // table.
    const std::size_t first = step.first == kLast ? expected.size() - 1 : step.first;
    store.Replace(first, step.count, step.with);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(first),
                   expected.begin() + static_cast<std::ptrdiff_t>(first + step.count));
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(first), step.with.begin(), step.with.end());
    ASSERT_EQ(store.Count(), expected.size());
    ASSERT_EQ(All(store), expected) << "after replacing at " << first;
  }
  std::size_t bytes = 0;
  for (const auto& line : expected) bytes += line.size();
  EXPECT_EQ(store.Bytes(), bytes);
  // Starting at Count() with a count of 1 reaches past the end, so Replace throws.
  EXPECT_THROW(store.Replace(store.Count(), 1, {}), std::out_of_range);
}

TEST(LineStore, SpliceMovesLinesAndEmptiesTheSource) {
  // Three lines are below the chunk line limit and are copied one by one. 10,000 lines move as
  // whole chunks. Both paths must keep the order and leave the source empty.
  for (std::size_t size : {std::size_t{3}, std::size_t{10'000}}) {
    LineStore store = Rows(5);
    LineStore more = Rows(size);
    store.Splice(std::move(more));
    EXPECT_TRUE(more.Empty());
    ASSERT_EQ(store.Count(), 5 + size);
    EXPECT_EQ(store.Line(4), Row(4));
    EXPECT_EQ(store.Line(5), Row(0));
    EXPECT_EQ(store.Line(4 + size), Row(size - 1));
    // The store must still take new lines after the spliced chunks.
    store.Add("after");
    EXPECT_EQ(store.Line(5 + size), "after");
  }
  LineStore empty;
  LineStore rows = Rows(2);
  // An empty store takes the other store's contents whole.
  empty.Splice(std::move(rows));
  EXPECT_EQ(All(empty), (Lines{Row(0), Row(1)}));
}

TEST(LineStore, PopBackRemovesTheLastLineAlsoWhenItIsAloneInItsChunk) {
  // 4096 rows fill the first chunk and row 4096 sits alone in a second one. The first PopBack
  // drops that chunk, and the second PopBack shortens the full one.
  LineStore store = Rows(4097);
  store.PopBack();
  store.PopBack();
  ASSERT_EQ(store.Count(), 4095u);
  EXPECT_EQ(store.Line(4094), Row(4094));
  store.Add("again");
  EXPECT_EQ(store.Line(4095), "again");
  // The 5 is the length of "again".
  std::size_t bytes = 5;
  for (std::size_t i = 0; i < 4095; ++i) bytes += Row(i).size();
  EXPECT_EQ(store.Bytes(), bytes);
}

TEST(LineStore, TextEndsEveryLineOfTheRangeAsked) {
  LineStore store;
  // "a\r\nb" adds two lines and "" one empty line, so there are three.
  store.Add("a\r\nb");
  store.Add("");
  std::string text = "head:";
  store.AppendText(text, "\r\n", 0, store.Count());
  EXPECT_EQ(text, "head:a\r\nb\r\n\r\n");
  text.clear();
  store.AppendText(text, "\r\n", 1, 2);
  EXPECT_EQ(text, "b\r\n\r\n");
  // A range across chunks.
  LineStore rows = Rows(10'000);
  text.clear();
  rows.AppendText(text, "\n", 4095, 3);
  EXPECT_EQ(text, Row(4095) + "\n" + Row(4096) + "\n" + Row(4097) + "\n");
  store.Clear();
  EXPECT_TRUE(store.Empty());
  EXPECT_EQ(store.Bytes(), 0u);
}

}  // namespace
}  // namespace ui
