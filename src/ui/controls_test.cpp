// The backend-independent behaviour of the controls, exercised through the
// headless backend.
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "ui/error.h"
#include "ui/headless_backend.h"
#include "ui/string_list.h"

namespace ui {
namespace {

using Lines = std::vector<std::string>;

class ControlsTest : public ::testing::Test {
 protected:
  // The classic locale keeps the sort order the same whatever the environment's locale.
  ControlsTest()
      : app_(MakeHeadlessBackend({.title = "vostelcl", .locale = std::locale::classic()})),
        form_(app_->CreateForm(FormSpec{"Form1", 1419, 958, {"MS Sans Serif", 14, true}})) {}

  // Each call adds a new control to the current form_, so a reference lives only as long as that
  // form.
  ListBox& NewListBox() {
    return form_->AddListBox({.name = "LFirme", .kind = ControlKind::ListBox, .bounds = {20, 7, 375, 222}});
  }
  Memo& NewMemo() { return form_->AddMemo({.name = "Erori", .kind = ControlKind::Memo, .bounds = {9, 240, 878, 313}}); }

  std::unique_ptr<HeadlessBackend> app_;
  std::unique_ptr<Form> form_;
};

TEST(CompareListItems, IgnoresCaseFirstThenOrdersByBytes) {
  const std::locale& c = std::locale::classic();
  // Case is ignored first: "apple" comes before "Banana", and "Zeta" after "alpha".
  EXPECT_LT(CompareListItems("apple", "Banana", c), 0);
  EXPECT_GT(CompareListItems("Zeta", "alpha", c), 0);
  EXPECT_LT(CompareListItems("ABC", "abc", c), 0);  // equal but for case: by bytes
  EXPECT_EQ(CompareListItems("Same", "Same", c), 0);
  // After folding, "ab" is a prefix of "abc", so it comes first even though its bytes differ in
  // case.
  EXPECT_LT(CompareListItems("ab", "ABC", c), 0);  // a prefix comes first
  EXPECT_LT(CompareListItems("", "a", c), 0);
}

TEST_F(ControlsTest, ListBoxPlacesItemsInAlphabeticalOrderWhateverTheOrderOfAdding) {
  const Lines items = {"SC Beta SRL", "alfa trading", "Gamma", "ALFA", "delta", "10 Firma"};
  Lines sorted = {"10 Firma", "ALFA", "alfa trading", "SC Beta SRL", "delta", "Gamma"};
  // The expected list is sorted by CompareListItems itself. The assertion then fixes the result: a
  // digit first, "ALFA" before "alfa trading" (the folded prefix), and "delta" before "Gamma"
  // because case is ignored.
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) {
              return CompareListItems(a, b, std::locale::classic()) < 0;
            });
  ASSERT_EQ(sorted, (Lines{"10 Firma", "ALFA", "alfa trading", "delta", "Gamma", "SC Beta SRL"}));

  // Every order of adding gives the same list: try each rotation and the reverse.
  for (std::size_t shift = 0; shift <= items.size(); ++shift) {
    ListBox& list = NewListBox();
    Lines order = items;
    if (shift < items.size()) {
      std::rotate(order.begin(), order.begin() + static_cast<long>(shift), order.end());
    } else {
      std::reverse(order.begin(), order.end());
    }
    for (const auto& item : order) list.Add(item);
    EXPECT_EQ(list.Items(), sorted) << "adding order #" << shift;
    // A new form replaces the old one together with its list box, so `list` is not used after
    // this.
    form_ = app_->CreateForm(FormSpec{"Form1", 1419, 958, {}});
  }
}

TEST_F(ControlsTest, ListBoxAddReturnsTheSortedPlaceAndKeepsTheSelectionOnItsItem) {
  ListBox& list = NewListBox();
  // Each return is the sorted place: "a" goes before both items, which moves the selected "z" from
  // 1 to 2; "zz" goes after "z" and leaves the index unchanged.
  EXPECT_EQ(list.Add("m"), 0);
  EXPECT_EQ(list.Add("z"), 1);
  list.SetItemIndex(1);  // "z"
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(list.Item(list.ItemIndex()), "z");
  EXPECT_EQ(list.Add("zz"), 3);  // after the selection: index unchanged
  EXPECT_EQ(list.ItemIndex(), 2);
}

TEST_F(ControlsTest, ListBoxWithoutSelectionGivesMinusOneAndItsItemRaisesTheIndexError) {
  ListBox& list = NewListBox();
  EXPECT_EQ(list.ItemIndex(), -1);
  list.Add("only");
  EXPECT_EQ(list.ItemIndex(), -1);
  try {
    (void)list.Item(list.ItemIndex());
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
  }
  EXPECT_THROW((void)list.Item(1), ListIndexError);
  EXPECT_EQ(list.Item(0), "only");
}

TEST_F(ControlsTest, ListBoxSelectionOutsideTheItemsSelectsNoneAndClearDropsIt) {
  ListBox& list = NewListBox();
  list.Add("a");
  list.Add("b");
  list.SetItemIndex(1);
  EXPECT_EQ(list.ItemIndex(), 1);
  // Index 2 is past the last item, so no item is selected, just as with -1.
  list.SetItemIndex(2);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.SetItemIndex(0);
  list.SetItemIndex(-1);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.SetItemIndex(0);
  // Clear removes the selection along with the items.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ItemIndex(), -1);
}

// Names with case variants, duplicates, digits, blanks and letters outside
// ASCII, in a scrambled order.
Lines ScrambledNames(int count) {
  const char* stems[] = {"SC Alfa SRL", "alfa", "ALFA", "Ştefan Com", "stefan com", "10 Firma", "", "Zeta SA",
                         "beta", "Beta", "Ădrian", "adrian", "a b", "ab"};
  Lines names;
  unsigned seed = 12345;
  for (int i = 0; i < count; ++i) {
    // The fixed seed gives the same names on every run. Each third name is its stem alone (i % 3
    // == 0); the others get a blank and a number from 0 to 49.
    seed = seed * 1103515245u + 12345u;
    const char* stem = stems[(seed >> 16) % std::size(stems)];
    names.push_back(std::string(stem) + (i % 3 == 0 ? "" : " " + std::to_string((seed >> 8) % 50)));
  }
  return names;
}

TEST(ListItemSortKey, OrdersAsCompareListItems) {
  // C.UTF-8 may be missing on a system; constructing it then throws, and only the classic locale
  // is checked.
  std::vector<std::locale> locales = {std::locale::classic()};
  try {
    locales.emplace_back("C.UTF-8");
  } catch (const std::runtime_error&) {
  }
  const Lines names = ScrambledNames(60);
  for (const auto& locale : locales) {
    for (const auto& a : names) {
      for (const auto& b : names) {
        int byKey = ListItemSortKey(a, locale).compare(ListItemSortKey(b, locale));
        // Equal keys fall back to the bytes, as ListItemSortKey promises.
        if (byKey == 0) byKey = a.compare(b);
        ASSERT_EQ(byKey < 0, CompareListItems(a, b, locale) < 0) << locale.name() << ": " << a << " / " << b;
      }
    }
  }
}

TEST_F(ControlsTest, ListBoxAddItemsGivesWhatAddingOneByOneGivesAndKeepsTheSelection) {
  const Lines first = ScrambledNames(40);
  const Lines more = ScrambledNames(300);
  ListBox& oneByOne = NewListBox();
  for (const auto& name : first) oneByOne.Add(name);
  ListBox& bulk = form_->AddListBox({.name = "LLuni", .kind = ControlKind::ListBox, .bounds = {404, 7, 454, 222}});
  bulk.AddItems(first);
  EXPECT_EQ(bulk.Items(), oneByOne.Items());

  // Index 17 is selected in both boxes so that the selection's move can be compared after the bulk
  // add.
  oneByOne.SetItemIndex(17);
  bulk.SetItemIndex(17);
  const std::string selected = bulk.Item(17);
  for (const auto& name : more) oneByOne.Add(name);
  bulk.AddItems(more);
  ASSERT_EQ(bulk.Items(), oneByOne.Items());
  EXPECT_EQ(bulk.ItemIndex(), oneByOne.ItemIndex());
  EXPECT_EQ(bulk.Item(bulk.ItemIndex()), selected);

  bulk.SetItemIndex(-1);
  // With nothing selected, a bulk add keeps no selection.
  bulk.AddItems({"x"});
  EXPECT_EQ(bulk.ItemIndex(), -1);
  bulk.AddItems({});
  // The boxes hold 40 + 300 + 1 = 341 items; an empty vector adds nothing.
  EXPECT_EQ(bulk.Count(), 341);
}

struct AppendCase {
  const char* appended;
  Lines lines;
};

TEST_F(ControlsTest, MemoAppendSplitsAtEveryKindOfLineBreak) {
  const AppendCase cases[] = {
      {"one", {"one"}},
      {"", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b", ""}},  // a break at the end opens an empty line
      {"a\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    // Each case uses a fresh memo on a fresh form, made at the end of the loop.
    Memo& memo = form_->AddMemo(
        {.name = "m", .kind = ControlKind::Memo});
    memo.Append("first");
    memo.Append(c.appended);
    Lines expected = {"first"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(memo.Lines(), expected) << ::testing::PrintToString(std::string(c.appended));
    EXPECT_EQ(memo.LineCount(), static_cast<int>(expected.size()));
    form_ = app_->CreateForm(FormSpec{"Form1", 1419, 958, {}});
  }
}

TEST_F(ControlsTest, MemoAppendLinesAddsEveryElementAfterTheExistingLines) {
  Memo& memo = NewMemo();
  memo.Append("before");
  // An element that holds a break adds two lines, so the memo ends with six.
  const Lines rows = {"r1", "two\r\nparts", "", "r4"};
  memo.AppendLines(rows);
  EXPECT_EQ(memo.Lines(), (Lines{"before", "r1", "two", "parts", "", "r4"}));
  memo.AppendLines({});
  EXPECT_EQ(memo.LineCount(), 6);
}

TEST_F(ControlsTest, MemoAssignReplacesAllLinesAndEmptiesTheBuffer) {
  Memo& memo = NewMemo();
  memo.Append("old 1");
  memo.Append("old 2");
  StringList buffer;
  buffer.Add("new\r\nrow");
  buffer.Add("last");
  memo.Assign(std::move(buffer));
  EXPECT_EQ(memo.Lines(), (Lines{"new", "row", "last"}));
  // A move out of a StringList into Assign is defined to leave the list empty.
  EXPECT_EQ(buffer.Count(), 0);  // NOLINT(bugprone-use-after-move): documented state

  memo.Assign(StringList());
  EXPECT_EQ(memo.LineCount(), 0);
}

TEST_F(ControlsTest, MemoTextEndsEachLineWithCrLfAndIsEmptyForAnEmptyMemo) {
  Memo& memo = NewMemo();
  EXPECT_EQ(memo.Text(), "");
  memo.Append("a");
  memo.Append("");
  memo.Append("b");
  // The empty middle line still gets its own CR LF.
  EXPECT_EQ(memo.Text(), "a\r\n\r\nb\r\n");
  memo.Clear();
  EXPECT_EQ(memo.Text(), "");
  EXPECT_EQ(memo.LineCount(), 0);
}

TEST_F(ControlsTest, MemoSetTextReadsBackItsOwnText) {
  Memo& memo = NewMemo();
  memo.SetText("x\r\ny\r\n");
  EXPECT_EQ(memo.Lines(), (Lines{"x", "y"}));
  // Text() ends with CR LF, and SetText drops that final break, so the lines come back unchanged.
  memo.SetText(memo.Text());
  EXPECT_EQ(memo.Lines(), (Lines{"x", "y"}));
  memo.SetText("no break");
  EXPECT_EQ(memo.Text(), "no break\r\n");
}

TEST_F(ControlsTest, MemoLineOutsideTheLinesRaisesTheIndexError) {
  Memo& memo = NewMemo();
  memo.Append("a");
  EXPECT_EQ(memo.Line(0), "a");
  EXPECT_THROW((void)memo.Line(1), ListIndexError);
  EXPECT_THROW((void)memo.Line(-1), ListIndexError);
}

TEST_F(ControlsTest, EditStartsWithItsTableTextAndKeepsWhatIsTyped) {
  Edit& edit = form_->AddEdit({.name = "Edit1", .kind = ControlKind::Edit, .text = "Edit1"});
  EXPECT_EQ(edit.Text(), "Edit1");
  edit.SetText("01.02.2004");
  EXPECT_EQ(edit.Text(), "01.02.2004");
}

TEST_F(ControlsTest, ButtonClickRunsItsHandlerAndAnErrorGoesToTheErrorBox) {
  Button& button = form_->AddButton({.name = "GetFirme", .kind = ControlKind::Button, .text = "GetFirme"});
  EXPECT_EQ(button.Caption(), "GetFirme");
  // Without a handler a click is silent and records nothing.
  button.Click();  // no handler: nothing happens

  int clicks = 0;
  button.SetOnClick([&] {
    ++clicks;
    throw Error("Server not reachable");
  });
  button.Click();
  button.Click();  // the next click works normally
  EXPECT_EQ(clicks, 2);
  // Each thrown error reaches the default handler, and the second click runs normally after the
  // first one failed.
  EXPECT_EQ(app_->Exceptions(), (Lines{"Server not reachable", "Server not reachable"}));
}

TEST_F(ControlsTest, ButtonHandlerMayReplaceItselfWhileRunning) {
  Button& button = form_->AddButton({.name = "B", .kind = ControlKind::Button});
  std::string trace;
  button.SetOnClick([&] {
    trace += "first;";
    button.SetOnClick([&] { trace += "second;"; });
    trace += "still first;";
  });
  button.Click();
  button.Click();
  // The first handler runs to its end after replacing itself, because Fire calls a copy; only the
  // next click runs the new handler.
  EXPECT_EQ(trace, "first;still first;second;");
}

}  // namespace
}  // namespace ui
