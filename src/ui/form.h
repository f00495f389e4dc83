// A form: one top-level window whose controls are created from a layout
// table. The form owns its controls; the references it hands out stay valid
// as long as the form lives.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"
#include "ui/geometry.h"

namespace ui {

struct FormSpec {
  std::string caption{};
  int clientWidth = 0;   // design units
  int clientHeight = 0;  // design units
  FontSpec font{};       // the font every control inherits unless it has its own
  int designDpi = 120;   // the resolution at which the layout was designed
};

class Form {
 public:
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormSpec& Spec() const { return spec_; }

  // Creates the control of `spec` on the form. Controls are created in table
  // order, which is also their tab order; a control created later is drawn
  // above earlier ones where they overlap. Throws ui::Error when the form
  // already has a control or dialog of that name; the typed variants throw
  // std::invalid_argument when spec.kind is another kind.
  Control& Add(const ControlSpec& spec);
  Button& AddButton(const ControlSpec& spec);
  ListBox& AddListBox(const ControlSpec& spec);
  Memo& AddMemo(const ControlSpec& spec);
  Edit& AddEdit(const ControlSpec& spec);
  // Creates a non-visual open-file dialog member. Throws ui::Error on a
  // duplicate name.
  OpenDialog& AddOpenDialog(std::string_view name);

  // The control named `name`, or nullptr.
  Control* Find(std::string_view name) const;
  // The dialog named `name`, or nullptr.
  OpenDialog* FindDialog(std::string_view name) const;
  // All controls in creation (tab) order.
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

 protected:
  explicit Form(FormSpec spec) : spec_(std::move(spec)) {}

  // Backend hooks: build the control of `spec` with tab order `tabOrder`.
  virtual std::unique_ptr<Button> MakeButton(const ControlSpec& spec, int tabOrder) = 0;
  virtual std::unique_ptr<ListBox> MakeListBox(const ControlSpec& spec, int tabOrder) = 0;
  virtual std::unique_ptr<Memo> MakeMemo(const ControlSpec& spec, int tabOrder) = 0;
  virtual std::unique_ptr<Edit> MakeEdit(const ControlSpec& spec, int tabOrder) = 0;
  virtual std::unique_ptr<OpenDialog> MakeOpenDialog(std::string_view name) = 0;

  // Destroys every control and dialog now. A backend whose controls refer to
  // its window calls this first in its destructor.
  void DestroyControls();

 private:
  void CheckNewName(std::string_view name) const;

  FormSpec spec_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<OpenDialog>> dialogs_;
};

}  // namespace ui
