/*
 * Holds the control behaviour that does not depend on the backend. A button click runs a copy of
 * its handler, with the action observer notified before and after. An exception from the handler
 * goes to the backend's exception handler. List items are ordered by decoding UTF-8, folding case
 * and collating with a locale, with the bytes breaking ties. ListBox inserts by binary search and
 * merges bulk additions once, and Memo builds LineStores and passes them to the backend's
 * AppendStore/ReplaceStore hooks. Index checks throw ListIndexError.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cwctype>

#include "ui/backend.h"
#include "ui/error.h"
#include "ui/line_store.h"
#include "ui/lines.h"
#include "ui/string_list.h"

namespace ui {

Control::Control(const ControlSpec& spec, int tabOrder)
    : name_(spec.name), kind_(spec.kind), bounds_(spec.bounds), tabOrder_(tabOrder) {
  // A null font leaves font_ empty, which means the form's font is used.
  if (spec.font != nullptr) font_ = *spec.font;
}

Control::~Control() = default;

Button::Button(const ControlSpec& spec, int tabOrder, Backend& app)
    : Control(spec, tabOrder), caption_(spec.text), app_(app) {}

void Button::Click() { Fire(); }

void Button::Fire() {
  if (!onClick_) return;
  // The handler may replace itself; run a copy so that it lives to its end.
  std::function<void()> handler = onClick_;
  // The observer is told only when a handler exists, and ClickEnded follows even when the handler
  // throws, because the exception is caught first.
  ActionObserver* observer = app_.Observer();
  if (observer) observer->ClickStarting(*this);
  try {
    handler();
  } catch (...) {
    // The exception is reported, not rethrown, so the caller of Click or Fire never sees it and
    // later clicks run normally.
    app_.HandleException(std::current_exception());
  }
  if (observer) observer->ClickEnded(*this);
}

namespace {

// UTF-8 to code points; a byte that does not start a valid sequence stands
// for itself, so that no two different texts decode alike by accident.
std::wstring Decode(std::string_view s) {
  std::wstring out;
  // Each code point takes at least one byte, so the byte count bounds the output.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    char32_t cp = lead;
    // Only these lead bytes start a sequence; ASCII, continuation bytes, 0xC0, 0xC1 and bytes
    // above 0xF4 keep extra at 0 and decode as themselves.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
    }
    // The check makes sure every continuation byte exists: with a two-byte lead at i = 0, the text
    // needs size 2 or more (1 < 2).
    bool ok = extra > 0 && i + extra < s.size();
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      ok = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (ok) {
      out.push_back(static_cast<wchar_t>(cp));
      i += extra + 1;
    } else {
      // A byte that fails, for example a lone 0xFF, becomes the code point with the same value,
      // and decoding goes on at the next byte.
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
    }
  }
  return out;
}

std::wstring Fold(std::string_view s, const std::locale& locale) {
  std::wstring w = Decode(s);
  for (auto& c : w) {
    // ASCII letters are lowered here whatever the locale's facet does; the facet then lowers the
    // rest, such as letters outside ASCII that the locale knows.
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  }
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
  ctype.tolower(w.data(), w.data() + w.size());
  return w;
}

}  // namespace

std::wstring ListItemSortKey(std::string_view item, const std::locale& locale) {
  std::wstring folded = Fold(item, locale);
  const auto& collate = std::use_facet<std::collate<wchar_t>>(locale);
  // A collate transform gives a string whose plain comparison matches collate.compare, so
  // comparing keys gives the same order as CompareListItems.
  return collate.transform(folded.data(), folded.data() + folded.size());
}

int CompareListItems(std::string_view a, std::string_view b, const std::locale& locale) {
  std::wstring fa = Fold(a, locale);
  std::wstring fb = Fold(b, locale);
  const auto& collate = std::use_facet<std::collate<wchar_t>>(locale);
  int byCollation = collate.compare(fa.data(), fa.data() + fa.size(), fb.data(), fb.data() + fb.size());
  if (byCollation != 0) return byCollation;
  int byBytes = a.compare(b);
  // Items that fold equal are ordered by their bytes, reduced to -1, 0 or 1. For "ABC" and "abc",
  // 'A' (0x41) is below 'a' (0x61), so the result is -1. The result is 0 only for identical bytes.
  return (byBytes > 0) - (byBytes < 0);
}

std::locale UserLocale() {
  try {
    // std::locale("") throws runtime_error when the environment names a locale that cannot be
    // built.
    return std::locale("");
  } catch (const std::runtime_error&) {
    return std::locale::classic();
  }
}

std::string ListBox::Item(int index) const {
  if (index < 0 || index >= Count()) throw ListIndexError(index);
  return ItemAt(index);
}

// This is an upper-bound binary search. Adding "a" to {"m","z"}: mid 1 ("z") sets high to 1, then
// mid 0 ("m") sets high to 0, so "a" goes in at 0. An identical item compares 0 and moves low past
// it.
int ListBox::Add(std::string_view text) {
  // The first place whose item sorts after `text`: equal items keep the
  // order in which they were added.
  int low = 0;
  int high = Count();
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (Compare(text, ItemAt(mid)) < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  InsertAt(low, text);
  return low;
}

void ListBox::AddItems(std::vector<std::string> items) {
  if (items.empty()) return;
  struct Keyed {
    std::wstring key;
    std::string text;
  };
  // The key comes first, then the bytes, which matches CompareListItems by the contract of
  // ListItemSortKey.
  auto before = [](const Keyed& a, const Keyed& b) {
    if (int byKey = a.key.compare(b.key); byKey != 0) return byKey < 0;
    return a.text < b.text;
  };
  // The present items are already in box order, and the selected index is taken before anything
  // changes.
  std::vector<std::string> present = Items();
  const int selected = ItemIndex();
  std::vector<Keyed> all;
  all.reserve(present.size() + items.size());
  for (auto& text : present) all.push_back({ListItemSortKey(text, locale_), std::move(text)});
  const std::size_t oldCount = all.size();
  for (auto& text : items) all.push_back({ListItemSortKey(text, locale_), std::move(text)});
  // Both sources have been moved from; clearing them frees their buffers before the merged list is
  // built.
  present = {};
  items = {};
  // The box is already sorted; only the new items need sorting. An old item
  // goes before a new one that sorts equal to it, as Add would place it.
  std::stable_sort(all.begin() + static_cast<std::ptrdiff_t>(oldCount), all.end(), before);
  std::vector<std::string> sorted;
  sorted.reserve(all.size());
  int newSelected = -1;
  std::size_t i = 0;
  std::size_t j = oldCount;
  // This is a two-way merge. An old item is taken unless the new one sorts strictly before it.
  // Example: old {"b","d"} with 1 selected, new {"a","c"}: the merge gives a, b, c, d, and "d"
  // moves to index 3.
  while (i < oldCount || j < all.size()) {
    bool takeOld = j == all.size() || (i < oldCount && !before(all[j], all[i]));
    Keyed& next = takeOld ? all[i++] : all[j++];
    // i has already moved past the item taken, hence i - 1; a selection of -1 never matches, so
    // newSelected stays -1.
    if (takeOld && static_cast<int>(i - 1) == selected) newSelected = static_cast<int>(sorted.size());
    sorted.push_back(std::move(next.text));
  }
  all = {};
  ReplaceSorted(std::move(sorted), newSelected);
}

void Memo::Clear() { ReplaceStore(LineStore()); }

void Memo::Append(std::string_view line) {
  LineStore lines;
  // LineStore::Add splits at line breaks, so one argument can give several lines.
  lines.Add(line);
  AppendStore(std::move(lines));
}

void Memo::AppendLines(std::span<const std::string> lines) {
  if (lines.empty()) return;
  LineStore store;
  for (const auto& line : lines) store.Add(line);
  AppendStore(std::move(store));
}

void Memo::Append(LineStore&& lines) {
  // An empty store makes no panel update.
  if (lines.Empty()) return;
  AppendStore(std::move(lines));
  // The store is cleared after the move, so `lines` is empty whatever AppendStore left in it.
  lines.Clear();
}

void Memo::Assign(StringList&& lines) {
  // The lines are taken out of the StringList, which leaves it empty, as the tests expect.
  std::vector<std::string> taken = lines.TakeLines();
  LineStore store;
  for (const auto& line : taken) store.Add(line);
  taken = {};
  ReplaceStore(std::move(store));
}

void Memo::Assign(LineStore&& lines) {
  ReplaceStore(std::move(lines));
  lines.Clear();
}

void Memo::SetText(std::string_view text) {
  // A break at the very end closes the last line and opens none (see
  // SplitText); every other break ends a line, as LineStore::Add splits.
  LineStore store;
  // An empty text gives no lines at all, while Append("") adds one empty line.
  if (!text.empty()) {
    // One final break is dropped. "x\r\ny\r\n" becomes "x\r\ny", which splits into x and y, so
    // SetText(Text()) gives back the same lines.
    if (text.back() == '\n') text.remove_suffix(text.size() >= 2 && text[text.size() - 2] == '\r' ? 2 : 1);
    else if (text.back() == '\r') text.remove_suffix(1);
    store.Add(text);
  }
  ReplaceStore(std::move(store));
}

void Memo::AppendText(std::string& out, std::size_t first, std::size_t count) const {
  for (std::size_t i = first; i < first + count; ++i) out.append(LineAt(static_cast<int>(i))).append("\r\n");
}

void Memo::AppendTextOfLines(std::string& out, int first, int count) const {
  // The range end is compared as LineCount() - count so that first + count cannot overflow. With 5
  // lines, first 3 and count 4, the check 3 > 1 throws ListIndexError(7).
  if (first < 0 || count < 0 || first > LineCount() - count) throw ListIndexError(first < 0 ? first : first + count);
  AppendText(out, static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

std::string Memo::Line(int index) const {
  if (index < 0 || index >= LineCount()) throw ListIndexError(index);
  return LineAt(index);
}

std::string Memo::Text() const {
  std::string text;
  // With zero lines the loop never runs, so an empty memo gives "".
  AppendText(text, 0, static_cast<std::size_t>(LineCount()));
  return text;
}

OpenDialog::~OpenDialog() = default;

}  // namespace ui
