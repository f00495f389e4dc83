#include "console/form/display.h"

#include <string>
#include <vector>

#include "console/form/value_text.h"

namespace console {

namespace {

// Lines handed to the panel per update: large lists reach the panel in a few
// big appends instead of one per row, without holding every row twice.
constexpr size_t kPanelBatch = 1 << 16;

}  // namespace

void ShowResultList(const VARIANT& list, ui::Memo& target) {
  std::vector<std::string> batch;
  try {
    ForEachText(list, [&](std::string text) {
      batch.push_back(std::move(text));
      if (batch.size() == kPanelBatch) {
        target.AppendLines(batch);
        batch.clear();
      }
    });
  } catch (...) {
    // The rows read before the failing element stay in the panel.
    target.AppendLines(batch);
    throw;
  }
  target.AppendLines(batch);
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

}  // namespace console
