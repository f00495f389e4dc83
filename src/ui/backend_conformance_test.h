// What every backend does alike: the same steps on the memo and the sorted
// list box give the same content in the headless backend, the Qt window and
// the platform's native window. Each backend's test program includes this
// header once and instantiates BackendConformance with its backends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/error.h"
#include "ui/string_list.h"

namespace ui::conformance {

using Lines = std::vector<std::string>;

// The main form's properties, as the console's layout gives them.
inline const FontSpec kFormFont{"MS Sans Serif", 14, true};
inline const FontSpec kButton36Font{"MS Sans Serif", 15, false};
inline const FormSpec kForm1{"Form1", 1419, 958, kFormFont};

// Two texts too long for a plain message box: one line of 33,000 characters,
// and 2,000 short lines (each ended by `lineEnd`).
inline std::vector<std::string> LongBoxTexts(std::string_view lineEnd) {
  std::string oneLine;
  while (oneLine.size() < 33'000) oneLine += "Articolul 1529 nu exista in nomenclator; ";
  std::string manyLines;
  for (int i = 0; i < 2'000; ++i) manyLines += "Linia " + std::to_string(i) + " a descrierii" + std::string(lineEnd);
  return {oneLine, manyLines};
}

struct NamedBackend {
  const char* name;
  std::unique_ptr<Backend> (*make)();
};

class BackendConformance : public ::testing::TestWithParam<NamedBackend> {
 protected:
  std::unique_ptr<Backend> Make() const { return GetParam().make(); }
};

TEST_P(BackendConformance, MemoLinesFollowTheSameRules) {
  auto app = Make();
  auto form = app->CreateForm(kForm1);
  Memo& memo = form->AddMemo({"Erori", ControlKind::Memo, {9, 240, 878, 313}});
  EXPECT_EQ(memo.LineCount(), 0);
  EXPECT_EQ(memo.Text(), "");
  memo.Append("");
  EXPECT_EQ(memo.Lines(), (Lines{""}));
  memo.Append("a\r\nb\rc\nd");
  const Lines rows = {"r1", "r2\r\n", "ș ț ă î â"};
  memo.AppendLines(rows);
  EXPECT_EQ(memo.Lines(), (Lines{"", "a", "b", "c", "d", "r1", "r2", "", "ș ț ă î â"}));
  EXPECT_EQ(memo.Line(8), "ș ț ă î â");
  EXPECT_THROW((void)memo.Line(9), ListIndexError);
  EXPECT_EQ(memo.Text(), "\r\na\r\nb\r\nc\r\nd\r\nr1\r\nr2\r\n\r\nș ț ă î â\r\n");

  StringList buffer;
  buffer.Add("x");
  buffer.Add("y\r\nz");
  memo.Assign(std::move(buffer));
  EXPECT_EQ(memo.Lines(), (Lines{"x", "y", "z"}));
  memo.Assign(StringList());
  EXPECT_EQ(memo.LineCount(), 0);
  EXPECT_EQ(memo.Text(), "");
  memo.SetText("p\r\nq");
  EXPECT_EQ(memo.Text(), "p\r\nq\r\n");
  memo.Clear();
  EXPECT_EQ(memo.Lines(), Lines{});
}

TEST_P(BackendConformance, ListBoxSortsAndSelectsTheSameWay) {
  auto app = Make();
  auto form = app->CreateForm(kForm1);
  ListBox& list = form->AddListBox({"LLuni", ControlKind::ListBox, {404, 7, 454, 222}});
  EXPECT_EQ(list.ItemIndex(), -1);
  for (const char* item : {"2004 03", "beta", "Alfa", "2004 01", "alfa", "Gamma"}) list.Add(item);
  EXPECT_EQ(list.Items(), (Lines{"2004 01", "2004 03", "Alfa", "alfa", "beta", "Gamma"}));
  EXPECT_EQ(list.ItemIndex(), -1);
  try {
    (void)list.Item(list.ItemIndex());
    ADD_FAILURE() << "no error";
  } catch (const ListIndexError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
  }
  list.SetItemIndex(4);
  EXPECT_EQ(list.Item(list.ItemIndex()), "beta");
  EXPECT_EQ(list.Add("ALFA"), 2);  // before the selection, which moves with its item
  EXPECT_EQ(list.Item(list.ItemIndex()), "beta");
  list.SetItemIndex(99);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.SetItemIndex(0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_P(BackendConformance, ListBoxTakesAHundredThousandNamesInOneCallAndKeepsTheSelection) {
  auto app = Make();
  auto form = app->CreateForm(kForm1);
  ListBox& list = form->AddListBox({"LFirme", ControlKind::ListBox, {20, 7, 375, 222}});
  list.Add("M selected");
  list.SetItemIndex(0);
  std::vector<std::string> names;
  for (int i = 0; i < 100'000; ++i) {
    names.push_back((i % 2 ? "firma " : "Firma ") + std::to_string((i * 7919) % 100'000));
  }
  list.AddItems(names);
  ASSERT_EQ(list.Count(), 100'001);
  EXPECT_EQ(list.Item(0), "Firma 0");
  EXPECT_EQ(list.Item(list.ItemIndex()), "M selected");
  const Lines items = list.Items();
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
    return CompareListItems(a, b, app->Locale()) < 0;
  }));
}

}  // namespace ui::conformance
