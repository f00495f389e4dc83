// The fixed layout of the main form: its properties and one row per control
// in creation order (which is also the tab order).
#pragma once

#include <span>
#include <variant>

#include "ui/controls.h"
#include "ui/form.h"

namespace console {

class TForm1;

// The TForm1 member that receives the control a row creates; its type
// matches the row's kind.
using ControlMember = std::variant<ui::Button* TForm1::*, ui::ListBox* TForm1::*, ui::Memo* TForm1::*,
                                   ui::Edit* TForm1::*>;
using ClickHandler = void (TForm1::*)();

struct LayoutRow {
  int tabOrder;
  ui::ControlSpec control;  // name, kind, bounds in design units, caption or initial text, own font
  ControlMember member;
  ClickHandler onClick;     // buttons only; nullptr for the other kinds
};

// Caption "Form1", client area 1419 x 958 design units at 120 DPI, the font
// "MS Sans Serif" bold with a character height of 14 pixels.
const ui::FormSpec& FormProperties();

// The 107 controls, tab order 0 to 106.
std::span<const LayoutRow> FormLayout();

// The name of the form's open-file dialog.
inline constexpr std::string_view kOpenDialogName = "OpenDialog1";

}  // namespace console
