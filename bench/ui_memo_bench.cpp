// The Qt message panel at 1,000,000 rows of 60 characters, each figure beside
// its baseline in the same run:
//
//  show/...   showing the rows in a shown panel until it is painted: through
//             Memo::AppendLines (row by row display), Memo::Assign of a
//             StringList (the old row buffer) and of a LineStore (the bulk
//             path), against QPlainTextEdit::setPlainText of the same text
//             built in advance, in a plain text control of the panel's size
//             and font on the same window. Counters: cpu_ms, the GUI thread's
//             CPU time over the same span; rss_growth_MB, the resident size
//             the panel added (full panel minus empty panel, the rows' source
//             being in memory before and after); panel_MB, what the panel's
//             text store and height map hold by their own count; utf16_MB,
//             the UTF-16 size of the text, the yardstick of the memory goal.
//  page/N     turning pages with the scroll bar in a panel of N rows (word
//             wrap on), each page painted before the next: from the top to
//             the bottom and back up. Over 1,000,000 rows that is some 90,000
//             pages; VOSTEL_BENCH_PAGES=K limits each of three runs (down from
//             the top, down from the middle, up from the bottom) to K pages,
//             which samples the whole text in a shorter run. us_per_page is
//             the time of a page and cpu_us_per_page the GUI thread's CPU
//             time of one; compare page/1000000 with page/1000.
//
// Run one show benchmark per process (--benchmark_filter) for its own peak
// resident size (peak_rss_MB only grows).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ui/line_store.h"
#include "plain_text_panel.h"
#include "ui/qt_backend.h"
#include "ui/qt_panel_view.h"
#include "ui/string_list.h"

namespace {

constexpr int kRows = 1'000'000;

std::string MakeRow(int i) {
  std::string row = "ART" + std::to_string(100000 + i) + ";Articol de proba;BUC;19;";
  row.resize(60, static_cast<char>('0' + i % 10));
  return row;
}

std::vector<std::string> MakeRows(int count) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rows.push_back(MakeRow(i));
  return rows;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double RssMb() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const ui::FormSpec kForm{"Form1", 1419, 958, {"MS Sans Serif", 14, true}};
const ui::ControlSpec kErori{"Erori", ui::ControlKind::Memo, {9, 240, 878, 313}};


// Runs `show` on a fresh shown panel per iteration and times it with the
// events it leaves to process.
template <typename Show>
void TimeShowing(benchmark::State& state, ui::Backend& app, Show show) {
  double cpuSeconds = 0;
  for (auto _ : state) {
    auto form = app.CreateForm(kForm);
    ui::Memo& memo = form->AddMemo(kErori);
    ui::QtWindowOf(*form)->show();
    QCoreApplication::processEvents();
    const double rssBefore = RssMb();

    auto start = std::chrono::steady_clock::now();
    double cpuStart = ThreadCpuSeconds();
    int lines = show(memo);
    QCoreApplication::processEvents();
    cpuSeconds += ThreadCpuSeconds() - cpuStart;
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());

    if (lines != kRows) state.SkipWithError("the panel does not hold every row");
    state.counters["rss_growth_MB"] = RssMb() - rssBefore;
    if (auto* view = dynamic_cast<ui::PanelView*>(ui::QtWidgetOf(memo)); view && view->isVisible())
      state.counters["panel_MB"] = static_cast<double>(view->MemoryUsage()) / (1024.0 * 1024.0);
  }
  state.counters["cpu_ms"] = 1000 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["utf16_MB"] = kRows * 61.0 * 2 / (1024.0 * 1024.0);
}

int PagesLimit() {
  const char* limit = std::getenv("VOSTEL_BENCH_PAGES");
  return limit != nullptr ? std::atoi(limit) : 0;
}

// Pages through a panel of `rows` rows with the scroll bar, painting each.
void Paging(benchmark::State& state, ui::Backend& app, int rows) {
  const int limit = PagesLimit();
  long pages = 0;
  double seconds = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    auto form = app.CreateForm(kForm);
    ui::Memo& memo = form->AddMemo(kErori);
    ui::QtWindowOf(*form)->show();
    ui::LineStore store;
    for (int i = 0; i < rows; ++i) store.Add(MakeRow(i));
    memo.Assign(std::move(store));
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<ui::PanelView*>(ui::QtWidgetOf(memo));
    QScrollBar* bar = view->verticalScrollBar();

    // One run of pages from `from` (a fraction of the scroll range) in
    // direction `step`, until the end of the text or the limit.
    auto run = [&](double from, QAbstractSlider::SliderAction step) {
      bar->setValue(static_cast<int>(from * bar->maximum()));
      view->viewport()->repaint();
      auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuSeconds();
      for (int n = 0; limit == 0 || n < limit; ++n) {
        const int before = bar->value();
        bar->triggerAction(step);
        if (bar->value() == before) break;
        view->viewport()->repaint();
        ++pages;
      }
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpuSeconds += ThreadCpuSeconds() - cpuStart;
    };
    const double startSeconds = seconds;
    if (limit == 0 || rows <= 1000) {
      run(0, QAbstractSlider::SliderPageStepAdd);
      run(1, QAbstractSlider::SliderPageStepSub);
    } else {
      run(0, QAbstractSlider::SliderPageStepAdd);
      run(0.5, QAbstractSlider::SliderPageStepAdd);
      run(1, QAbstractSlider::SliderPageStepSub);
    }
    state.SetIterationTime(seconds - startSeconds);
  }
  state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
  state.counters["us_per_page"] = pages > 0 ? 1e6 * seconds / static_cast<double>(pages) : 0;
  state.counters["cpu_us_per_page"] = pages > 0 ? 1e6 * cpuSeconds / static_cast<double>(pages) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);

  auto app = ui::MakeQtBackend();
  const std::vector<std::string> rows = MakeRows(kRows);
  QString joined;
  {
    std::string text;
    text.reserve(static_cast<std::size_t>(kRows) * 61);
    for (const auto& row : rows) {
      text += row;
      text += '\n';
    }
    joined = QString::fromStdString(text);
  }

  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  configure(benchmark::RegisterBenchmark("show/QPlainTextEdit::setPlainText (prebuilt text)",
                                         [&](benchmark::State& state) {
                                           TimeShowing(state, *app, [&](ui::Memo& memo) {
                                             QPlainTextEdit* edit = PlainTextInPlaceOf(memo);
                                             edit->setPlainText(joined);
                                             return edit->document()->blockCount() - 1;
                                           });
                                         }));
  configure(benchmark::RegisterBenchmark("show/Memo::AppendLines", [&](benchmark::State& state) {
    TimeShowing(state, *app, [&](ui::Memo& memo) {
      memo.AppendLines(rows);
      return memo.LineCount();
    });
  }));
  configure(benchmark::RegisterBenchmark("show/Memo::Assign (StringList)", [&](benchmark::State& state) {
    TimeShowing(state, *app, [&](ui::Memo& memo) {
      // Filling the buffer is the handler's work and is timed too: it is
      // what the rows cost on the way to the panel.
      ui::StringList buffer;
      for (const auto& row : rows) buffer.Add(row);
      memo.Assign(std::move(buffer));
      return memo.LineCount();
    });
  }));
  configure(benchmark::RegisterBenchmark("show/Memo::Assign (LineStore)", [&](benchmark::State& state) {
    TimeShowing(state, *app, [&](ui::Memo& memo) {
      ui::LineStore buffer;
      for (const auto& row : rows) buffer.Add(row);
      memo.Assign(std::move(buffer));
      return memo.LineCount();
    });
  }));
  for (int count : {1000, kRows}) {
    benchmark::RegisterBenchmark(("page/" + std::to_string(count)).c_str(),
                                 [&app, count](benchmark::State& state) { Paging(state, *app, count); })
        ->Iterations(2)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
