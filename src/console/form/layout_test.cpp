// The layout table and the form built from it, independent of any window
// system.
#include "console/form/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FormHarness;

// Walks the table and checks several rules. Tab orders run 0 to 106 in row order. Names are
// unique, since a repeated name fails set insertion. A handler is present exactly for buttons. No
// two of the 101 buttons share a handler, and every button has a non-empty caption.
TEST(Layout, OneRowPerControlInTabOrderWithUniqueNamesAndHandlers) {
  std::set<std::string_view> names;
  std::vector<ClickHandler> handlers;
  int tab = 0, buttons = 0;
  for (const LayoutRow& row : FormLayout()) {
    EXPECT_EQ(row.tabOrder, tab++);
    EXPECT_TRUE(names.insert(row.control.name).second) << row.control.name;
    const bool isButton = row.control.kind == ui::ControlKind::Button;
    EXPECT_EQ(row.onClick != nullptr, isButton) << row.control.name;
    if (isButton) {
      ++buttons;
      EXPECT_EQ(std::count(handlers.begin(), handlers.end(), row.onClick), 0) << row.control.name << " shares its handler";
      handlers.push_back(row.onClick);
      EXPECT_FALSE(row.control.text.empty()) << row.control.name;
    }
  }
  EXPECT_EQ(tab, 107);
  EXPECT_EQ(buttons, 101);
  EXPECT_EQ(FormProperties().caption, "Form1");
  EXPECT_EQ(FormProperties().clientWidth, 1419);
  EXPECT_EQ(FormProperties().clientHeight, 958);
  EXPECT_EQ(FormProperties().designDpi, 120);
  EXPECT_EQ(FormProperties().font, (ui::FontSpec{"MS Sans Serif", 14, true}));
}

// std::visit picks the row's member type, so `f.*m` reads the correctly typed field. Matching it
// against Find proves each row stored its control into its member. Button36 is the only control
// with its own font.
TEST(Layout, TheFormBindsEveryControlToItsMember) {
  FormHarness h;
  TForm1& f = h.Form();
  for (const LayoutRow& row : FormLayout()) {
    const ui::Control* control = f.Window().Find(row.control.name);
    ASSERT_NE(control, nullptr) << row.control.name;
    const ui::Control* member = std::visit([&](auto m) -> const ui::Control* { return f.*m; }, row.member);
    EXPECT_EQ(member, control) << row.control.name;
    EXPECT_EQ(control->Bounds(), row.control.bounds);
    EXPECT_EQ(control->OwnFont().has_value(), row.control.name == "Button36");
  }
  ASSERT_NE(f.OpenDialog1, nullptr);
  EXPECT_EQ(f.OpenDialog1->Name(), "OpenDialog1");
  EXPECT_EQ(f.Edit1->Text(), "Edit1");
  EXPECT_EQ(f.Edit2->Text(), "Edit2");
  EXPECT_EQ(f.Edit3->Text(), "D:\\COMObjs\\FACTINT2.txt");
  EXPECT_EQ(*f.Button36->OwnFont(), (ui::FontSpec{"MS Sans Serif", 15, false}));
}

// With no server and no way to create one, every button ends in at most one
// error box and sends nothing, and the form goes on working.
TEST(Layout, EveryButtonWithoutAServerEndsCleanly) {
  // Button42 drops any reference first. Then both the local and the remote creation fail, so every
  // button that needs a server ends at its creation error. Each button adds at most one error,
  // leaves the cursor at the default and calls neither fake server.
  FormHarness h;
  h.Click("Button42");
  h.FailLocalCreation("Class not registered, ClassID: {9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
  h.FailRemoteCreation("The RPC server is unavailable.");
  for (const LayoutRow& row : FormLayout()) {
    if (row.control.kind != ui::ControlKind::Button) continue;
    const size_t before = h.Errors().size();
    h.Click(row.control.name);
    EXPECT_LE(h.Errors().size(), before + 1) << row.control.name;
    EXPECT_EQ(h.Cursor(), ui::crDefault) << row.control.name;
  }
  EXPECT_FALSE(h.Form().Connected());
  EXPECT_TRUE(h.Local().Calls().empty());
  EXPECT_TRUE(h.Remote().Calls().empty());
}

}  // namespace
}  // namespace console
