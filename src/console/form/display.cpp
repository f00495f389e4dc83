#include "console/form/display.h"

#include <string>
#include <vector>

#include "console/form/value_text.h"

namespace console {

void ShowResultList(const VARIANT& list, ui::Memo& target) {
  ui::LineStore lines;
  try {
    ShowResultList(list, lines);
  } catch (...) {
    // The rows read before the failing element stay in the panel.
    target.Append(std::move(lines));
    throw;
  }
  target.Append(std::move(lines));
}

void ShowResultList(const VARIANT& list, ui::LineStore& target) {
  ForEachTextView(list, [&target](std::string_view text) { target.Add(text); });
}

void ShowResultList(const VARIANT& list, ui::StringList& target) {
  ForEachText(list, [&](std::string text) { target.Add(std::move(text)); });
}

void ShowResultList(const VARIANT& list, ui::ListBox& target) {
  // The whole list is sorted once and put into the box in one update; the
  // items read before an element that cannot be converted are still added.
  std::vector<std::string> items;
  try {
    ForEachText(list, [&](std::string text) { items.push_back(std::move(text)); });
  } catch (...) {
    target.AddItems(std::move(items));
    throw;
  }
  target.AddItems(std::move(items));
}

namespace {

template <class Target>
void FetchAndShowMessages(IVostelObject& server, Target& target) {
  com::Variant messages;
  com::OleCheck(server.GetErori(messages.Out()));
  ShowResultList(messages.Get(), target);
}

}  // namespace

void ShowMessageList(IVostelObject& server, ui::Memo& target) { FetchAndShowMessages(server, target); }
void ShowMessageList(IVostelObject& server, ui::StringList& target) { FetchAndShowMessages(server, target); }
void ShowMessageList(IVostelObject& server, ui::LineStore& target) { FetchAndShowMessages(server, target); }

}  // namespace console
