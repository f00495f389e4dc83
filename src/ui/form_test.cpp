/*
 * Tests a headless Form. Controls added from a layout table keep their row's name, kind and
 * bounds, get their creation index as tab order, and are found by name. A name already used by a
 * control or dialog is refused. A typed Add refuses a row of another kind and creates nothing.
 * Dialogs are found only through FindDialog.
 */
#include "ui/form.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/error.h"
#include "ui/headless_backend.h"

namespace ui {
namespace {

class FormTest : public ::testing::Test {
 protected:
  std::unique_ptr<HeadlessBackend> app_ = MakeHeadlessBackend({.title = "vostelcl"});
  // Caption Form1, a client area of 1419 by 958 design units and a bold 14-pixel form font;
  // designDpi keeps its default of 120.
  std::unique_ptr<Form> form_ = app_->CreateForm(FormSpec{"Form1", 1419, 958, {"MS Sans Serif", 14, true}});
};

TEST_F(FormTest, ControlsKeepTheirTableRowAndGetTheTabOrderOfCreation) {
  const FontSpec ownFont{"MS Sans Serif", 15, false};
  const ControlSpec table[] = {
      {"GetFirme", ControlKind::Button, {890, 0, 119, 22}, "GetFirme"},
      {"LFirme", ControlKind::ListBox, {20, 7, 375, 222}, ""},
      {"Erori", ControlKind::Memo, {9, 240, 878, 313}, ""},
      {"Edit2", ControlKind::Edit, {236, 817, 90, 24}, "Edit2"},
      {"Button36", ControlKind::Button, {686, 880, 168, 31}, "SETIMPLICITACCEPTAT", &ownFont},
  };
  for (const auto& row : table) form_->Add(row);

  ASSERT_EQ(form_->Controls().size(), std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const Control& c = *form_->Controls()[i];
    EXPECT_EQ(c.Name(), table[i].name);
    EXPECT_EQ(c.Kind(), table[i].kind);
    EXPECT_EQ(c.Bounds(), table[i].bounds);
    EXPECT_EQ(c.TabOrder(), static_cast<int>(i));
    EXPECT_EQ(form_->Find(table[i].name), &c);
  }
  // A row without a font pointer leaves OwnFont empty, so the control inherits the form font;
  // Button36's row points at ownFont and reports an equal font.
  EXPECT_FALSE(form_->Find("GetFirme")->OwnFont().has_value());
  EXPECT_EQ(form_->Find("Button36")->OwnFont(), ownFont);
  EXPECT_EQ(static_cast<Button*>(form_->Find("Button36"))->Caption(), "SETIMPLICITACCEPTAT");
  EXPECT_EQ(form_->Find("Nope"), nullptr);
  EXPECT_EQ(form_->Spec().caption, "Form1");
}

TEST_F(FormTest, RefusesASecondComponentOfTheSameName) {
  form_->AddButton({.name = "Button3", .kind = ControlKind::Button});
  form_->AddOpenDialog("OpenDialog1");
  EXPECT_THROW(form_->AddEdit({.name = "Button3", .kind = ControlKind::Edit}), Error);
  EXPECT_THROW(form_->AddButton({.name = "OpenDialog1", .kind = ControlKind::Button}), Error);
  EXPECT_THROW(form_->AddOpenDialog("Button3"), Error);
  // Only the first Button3 became a control; the three refused adds created nothing, and the
  // dialog is not counted here.
  EXPECT_EQ(form_->Controls().size(), 1u);
}

TEST_F(FormTest, TypedAddRefusesARowOfAnotherKind) {
  EXPECT_THROW(form_->AddMemo({.name = "Erori", .kind = ControlKind::ListBox}), std::invalid_argument);
  // The kind check runs before Add, so the refused row leaves no control behind.
  EXPECT_TRUE(form_->Controls().empty());
}

TEST_F(FormTest, DialogsAreFoundByNameAndAreNotControls) {
  OpenDialog& dialog = form_->AddOpenDialog("OpenDialog1");
  EXPECT_EQ(form_->FindDialog("OpenDialog1"), &dialog);
  EXPECT_EQ(form_->Find("OpenDialog1"), nullptr);
  EXPECT_EQ(dialog.FileName(), "");
}

}  // namespace
}  // namespace ui
