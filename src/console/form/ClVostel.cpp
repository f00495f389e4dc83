/*
 * Builds TForm1's window from the layout table, binding each row's control to its member pointer
 * and, for buttons, to its click handler, and holds the helpers that call or create the document
 * server through F. Controls are added in table order, and the destructor releases F before the
 * window.
 */
#include "console/form/ClVostel.h"

#include <stdexcept>
#include <string>
#include <variant>

#include "console/form/layout.h"

namespace console {

namespace {

// A control whose kind differs from its row's member is a layout-table error, thrown during
// construction instead of leaving a null or wrong member.
template <class T>
T* Typed(ui::Control& control) {
  T* typed = dynamic_cast<T*>(&control);
  if (!typed) throw std::logic_error("layout: control " + control.Name() + " is not of its row's kind");
  return typed;
}

}  // namespace

TForm1::TForm1(ui::Backend& app, const Settings& settings, ServerConnector connector)
    : app_(app), settings_(settings), connector_(std::move(connector)), window_(app.CreateForm(FormProperties())) {
  for (const LayoutRow& row : FormLayout()) {
    ui::Control& control = window_->Add(row.control);
    // The row's member is a variant of pointers to members of different control types; the lambda
    // works out the control type from the member and stores the cast pointer.
    std::visit(
        [&](auto member) {
          using Pointer = std::remove_reference_t<decltype(this->*member)>;
          this->*member = Typed<std::remove_pointer_t<Pointer>>(control);
        },
        row.member);
    if (row.onClick) {
      // The member-function pointer is captured by value and called on this form when the button
      // is clicked.
      Typed<ui::Button>(control)->SetOnClick([this, handler = row.onClick] { (this->*handler)(); });
    }
  }
  OpenDialog1 = &window_->AddOpenDialog(kOpenDialogName);
}

TForm1::~TForm1() {
  F.Reset();
  window_.reset();
}

void TForm1::Call(vostel::CallFrame& frame) const { com::OleCheck(vostel::CallThrough(&Server(), frame)); }

void TForm1::CreateLocalIfEmpty() {
  // An existing reference is kept, so calling this again does nothing.
  if (F) return;
  com::ComPtr<IVostelObject> created = connector_.createLocal();
  // A null result leaves F empty, so a later attempt can try again.
  if (!created) throw com::Error("Interface not supported");
  F = std::move(created);
}

void TForm1::CreateRemoteIfEmpty() {
  if (F) return;
  // The remote machine's name is read from the settings on every attempt.
  com::ComPtr<IVostelObject> created = connector_.createRemote(settings_.Get("Server", "RemoteMachine"));
  if (!created) throw com::Error("Interface not supported");
  F = std::move(created);
}

}  // namespace console
