// Showing a result list of 1,000,000 rows of 60 characters in the Qt message
// panel: through Memo::AppendLines (row by row display) and Memo::Assign (the
// row buffer put in at once), against QPlainTextEdit::setPlainText of the same
// text built in advance, the least any panel on QPlainTextEdit can do.
//
// Each iteration starts from a new, shown, empty panel; the time counts the
// call and the event processing that follows it (layout and paint of the
// visible part). The manual time is wall-clock time; cpu_ms is the CPU time
// of the GUI thread over the same span, steadier on a busy machine. Other
// counters: peak_rss_MB is the process's peak resident size so
// far (getrusage; it only grows, so run one benchmark per process with
// --benchmark_filter to see each one's own peak), rss_MB the resident size
// with the panel still full.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/qt_backend.h"
#include "ui/string_list.h"

namespace {

constexpr int kRows = 1'000'000;

std::vector<std::string> MakeRows() {
  std::vector<std::string> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    std::string row = "ART" + std::to_string(100000 + i) + ";Articol de proba;BUC;19;";
    row.resize(60, '0' + static_cast<char>(i % 10));
    rows.push_back(std::move(row));
  }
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

    auto start = std::chrono::steady_clock::now();
    double cpuStart = ThreadCpuSeconds();
    show(memo);
    QCoreApplication::processEvents();
    cpuSeconds += ThreadCpuSeconds() - cpuStart;
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());

    if (memo.LineCount() != kRows) state.SkipWithError("the panel does not hold every row");
    state.counters["rss_MB"] = RssMb();
  }
  state.counters["cpu_ms"] = 1000 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["peak_rss_MB"] = PeakRssMb();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);

  auto app = ui::MakeQtBackend();
  const std::vector<std::string> rows = MakeRows();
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
  configure(benchmark::RegisterBenchmark("QPlainTextEdit::setPlainText (prebuilt text)",
                                         [&](benchmark::State& state) {
                                           TimeShowing(state, *app, [&](ui::Memo& memo) {
                                             auto* edit = static_cast<QPlainTextEdit*>(ui::QtWidgetOf(memo));
                                             edit->setPlainText(joined);
                                           });
                                         }));
  configure(benchmark::RegisterBenchmark("Memo::AppendLines", [&](benchmark::State& state) {
    TimeShowing(state, *app, [&](ui::Memo& memo) { memo.AppendLines(rows); });
  }));
  configure(benchmark::RegisterBenchmark("Memo::Assign (row buffer)", [&](benchmark::State& state) {
    TimeShowing(state, *app, [&](ui::Memo& memo) {
      // Filling the buffer is the handler's work and is timed too: it is
      // what the rows cost on the way to the panel.
      ui::StringList buffer;
      for (const auto& row : rows) buffer.Add(row);
      memo.Assign(std::move(buffer));
    });
  }));

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
