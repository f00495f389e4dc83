/*
 * Creates a form's controls and open-file dialogs through the backend's Make hooks and keeps them
 * in two owning vectors, controls in creation order. Add checks the name against both vectors and
 * picks the hook by spec.kind. It passes the current control count as the tab order. The typed Add
 * variants check the kind before calling Add and then downcast its result. Lookups are linear
 * searches by name.
 */
#include "ui/form.h"

#include <stdexcept>

#include "ui/error.h"

namespace ui {

Form::~Form() = default;

void Form::CheckNewName(std::string_view name) const {
  // Names are unique across controls and dialogs together, so a button cannot take a dialog's
  // name.
  if (Find(name) != nullptr || FindDialog(name) != nullptr) {
    throw Error("A component named " + std::string(name) + " already exists");
  }
}

Control& Form::Add(const ControlSpec& spec) {
  CheckNewName(spec.name);
  // The tab order is the number of controls already created: the first control gets 0, the fifth
  // gets 4.
  int tabOrder = static_cast<int>(controls_.size());
  std::unique_ptr<Control> control;
  switch (spec.kind) {
    case ControlKind::Button:
      control = MakeButton(spec, tabOrder);
      break;
    case ControlKind::ListBox:
      control = MakeListBox(spec, tabOrder);
      break;
    case ControlKind::Memo:
      control = MakeMemo(spec, tabOrder);
      break;
    case ControlKind::Edit:
      control = MakeEdit(spec, tabOrder);
      break;
  }
  // A kind outside the four cases, or a hook that returns null, leaves control empty, and nothing
  // is stored.
  if (!control) throw std::invalid_argument("unknown control kind");
  controls_.push_back(std::move(control));
  return *controls_.back();
}

namespace {

template <typename T>
T& AddOfKind(Form& form, const ControlSpec& spec, ControlKind kind) {
  if (spec.kind != kind) {
    throw std::invalid_argument("control " + std::string(spec.name) + " is of another kind");
  }
  // The kind check above makes Add call the matching Make hook, so the control really is a T.
  return static_cast<T&>(form.Add(spec));
}

}  // namespace

Button& Form::AddButton(const ControlSpec& spec) {
  return AddOfKind<Button>(*this, spec, ControlKind::Button);
}

ListBox& Form::AddListBox(const ControlSpec& spec) {
  return AddOfKind<ListBox>(*this, spec, ControlKind::ListBox);
}

Memo& Form::AddMemo(const ControlSpec& spec) {
  return AddOfKind<Memo>(*this, spec, ControlKind::Memo);
}

Edit& Form::AddEdit(const ControlSpec& spec) {
  return AddOfKind<Edit>(*this, spec, ControlKind::Edit);
}

OpenDialog& Form::AddOpenDialog(std::string_view name) {
  CheckNewName(name);
  dialogs_.push_back(MakeOpenDialog(name));
  return *dialogs_.back();
}

Control* Form::Find(std::string_view name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

OpenDialog* Form::FindDialog(std::string_view name) const {
  for (const auto& dialog : dialogs_) {
    if (dialog->Name() == name) return dialog.get();
  }
  return nullptr;
}

void Form::DestroyControls() {
  dialogs_.clear();
  controls_.clear();
}

}  // namespace ui
