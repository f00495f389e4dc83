// Filling the sorted company list box with 100,000 names, as "GetFirme" does
// with a large answer: the names arrive in the server's order (not sorted)
// and must show in the box's order.
//
//   ShowResultList (GetFirme's path)  the console's display routine from the
//                                     server's string array into LFirme
//   ListBox::AddItems                 the names put in with one call
//   sort, then addItems (floor)       std::sort of the same names with the
//                                     box's order, then one
//                                     QListWidget::addItems: the least any
//                                     sorted box can do
//   ListBox::Add one by one           each name inserted at its place (for
//                                     comparison, at 20,000 names)
//   QListWidget sorting, one by one   the way the box was filled before: the
//                                     widget's own sorted insertion with the
//                                     box's order, one item at a time (at
//                                     20,000 names)
//
// Each iteration starts from a new, shown, empty box; the time (wall clock)
// counts the call and the event processing that follows it (layout and paint
// of the visible rows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/textlist.h"
#include "console/form/display.h"
#include "ui/qt_backend.h"

namespace {

constexpr int kNames = 100'000;

// Company names in a scrambled order, with letters of both cases.
std::vector<std::string> MakeNames(int count) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int n = static_cast<int>((static_cast<long long>(i) * 7919) % count);
    names.push_back((n % 3 == 0 ? "SC " : n % 3 == 1 ? "sc " : "Firma ") + std::to_string(n) + " SRL");
  }
  return names;
}

// An item that the widget's own sorting places with the box's order.
class SortedItem : public QListWidgetItem {
 public:
  SortedItem(const QString& text, const std::locale& locale) : QListWidgetItem(text), locale_(locale) {}
  bool operator<(const QListWidgetItem& other) const override {
    return ui::CompareListItems(text().toStdString(), other.text().toStdString(), locale_) < 0;
  }

 private:
  const std::locale& locale_;
};

const ui::FormSpec kForm{"Form1", 1419, 958, {"MS Sans Serif", 14, true}};
const ui::ControlSpec kLFirme{"LFirme", ui::ControlKind::ListBox, {20, 7, 375, 222}};

template <typename Fill>
void TimeFilling(benchmark::State& state, ui::Backend& app, int expected, Fill fill) {
  for (auto _ : state) {
    auto form = app.CreateForm(kForm);
    ui::ListBox& list = form->AddListBox(kLFirme);
    ui::QtWindowOf(*form)->show();
    QCoreApplication::processEvents();

    auto start = std::chrono::steady_clock::now();
    fill(list);
    QCoreApplication::processEvents();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (list.Count() != expected) state.SkipWithError("the box does not hold every name");
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::PrepareQtApplication();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);

  auto app = ui::MakeQtBackend();
  const std::vector<std::string> names = MakeNames(kNames);
  const std::vector<std::string> fewer = MakeNames(kNames / 5);
  const com::Variant answer = com::MakeStringArray(names);

  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  configure(benchmark::RegisterBenchmark("ShowResultList into LFirme (GetFirme), 100000", [&](benchmark::State& s) {
    TimeFilling(s, *app, kNames, [&](ui::ListBox& list) { console::ShowResultList(answer.Get(), list); });
  }));
  configure(benchmark::RegisterBenchmark("ListBox::AddItems, 100000", [&](benchmark::State& s) {
    TimeFilling(s, *app, kNames, [&](ui::ListBox& list) { list.AddItems(names); });
  }));
  configure(benchmark::RegisterBenchmark("sort, then QListWidget::addItems (floor), 100000", [&](benchmark::State& s) {
    TimeFilling(s, *app, kNames, [&](ui::ListBox& list) {
      std::vector<std::string> sorted = names;
      const std::locale& locale = app->Locale();
      std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        return ui::CompareListItems(a, b, locale) < 0;
      });
      QStringList labels;
      labels.reserve(kNames);
      for (const auto& name : sorted) labels.push_back(QString::fromStdString(name));
      static_cast<QListWidget*>(ui::QtWidgetOf(list))->addItems(labels);
    });
  }));
  configure(benchmark::RegisterBenchmark("ListBox::Add one by one, 20000", [&](benchmark::State& s) {
    TimeFilling(s, *app, kNames / 5, [&](ui::ListBox& list) {
      for (const auto& name : fewer) list.Add(name);
    });
  }));

  configure(benchmark::RegisterBenchmark("QListWidget sorting, one by one, 20000", [&](benchmark::State& s) {
    TimeFilling(s, *app, kNames / 5, [&](ui::ListBox& list) {
      auto* widget = static_cast<QListWidget*>(ui::QtWidgetOf(list));
      widget->setUniformItemSizes(false);
      widget->setSortingEnabled(true);
      for (const auto& name : fewer) widget->addItem(new SortedItem(QString::fromStdString(name), app->Locale()));
    });
  }));

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
