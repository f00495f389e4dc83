/*
 * Checks StringList against its header's promises: lines come back in the order added and
 * unchanged, empty lists give empty text, bad indices raise ListIndexError carrying the index, and
 * text is split like a memo's.
 */
#include "ui/string_list.h"

#include <gtest/gtest.h>

#include "ui/error.h"

namespace ui {
namespace {

TEST(StringList, KeepsLinesInTheOrderAddedAndUnchanged) {
  StringList list;
  list.Add("zeta");
  list.Add("alpha");
  list.Add("two\r\nlines");
  list.Add("");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "zeta");
  EXPECT_EQ(list[1], "alpha");
  EXPECT_EQ(list[2], "two\r\nlines");
  EXPECT_EQ(list[3], "");
  // The embedded CR LF is kept as it is, so the text shows that entry as two lines. The empty
  // entry adds a bare CR LF.
  EXPECT_EQ(list.Text(), "zeta\r\nalpha\r\ntwo\r\nlines\r\n\r\n");
}

TEST(StringList, EmptyListHasEmptyText) {
  StringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("x");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

TEST(StringList, IndexOutsideTheListRaisesListIndexErrorNamingTheIndex) {
  StringList list;
  list.Add("only");
  for (int bad : {-1, 1, 7}) {
    try {
      (void)list[bad];
      ADD_FAILURE() << "no error for index " << bad;
    } catch (const ListIndexError& e) {
      EXPECT_EQ(e.Index(), bad);
      // The message names the index, negative ones included, for example "List index out of bounds
      // (-1)".
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
}

TEST(StringList, FromTextSplitsLikeAMemoAndTextReadsBack) {
  // The trailing CR LF closes "c" and adds no fourth, empty line. The bare LF after "b" splits
  // like CR LF.
  StringList list = StringList::FromText("a\r\nb\nc\r\n");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
}

TEST(StringList, TakeLinesMovesTheLinesOut) {
  StringList list;
  list.Add("a");
  list.Add("b");
  std::vector<std::string> taken = list.TakeLines();
  EXPECT_EQ(taken, (std::vector<std::string>{"a", "b"}));
  // The list is empty again after the move.
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace ui
