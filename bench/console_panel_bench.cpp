// Showing a server list of 1,000,000 rows of 60 characters in the Qt message
// panel through the console's display routines, against
// QPlainTextEdit::setPlainText of the same text built in advance, in the same
// run:
//  - show the result list: the list variant (a SAFEARRAY of BSTR) read
//    element by element, converted to text and appended to the panel;
//  - the same into a row buffer (a StringList, and a LineStore as the
//    buffered queries use) put into the panel in one assignment;
//  - show the message list: GetErori called on an in-process server object
//    that answers with a copy of the list, then shown as above.
//
// Each iteration starts from a new, shown, empty panel; the time counts the
// routine and the event processing after it. cpu_ms is the GUI thread's CPU
// time over the same span; peak_rss_MB the process's peak resident size so
// far (it only grows: run one benchmark per process with --benchmark_filter
// to see each one's own peak); rss_MB the resident size with the panel full.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "com/com.h"
#include "console/form/display.h"
#include "console/form/layout.h"
#include "console/form/value_text.h"
#include "ui/line_store.h"
#include "plain_text_panel.h"
#include "ui/qt_backend.h"
#include "ui/string_list.h"
#include "vostel/call_frame.h"

namespace {

constexpr int kRows = 1'000'000;

std::vector<std::string> MakeRows() {
  std::vector<std::string> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    std::string row = "ART" + std::to_string(100000 + i) + ";Articol de proba;BUC;19;";
    row.resize(60, static_cast<char>('0' + i % 10));
    rows.push_back(std::move(row));
  }
  return rows;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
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

// An in-process server whose GetErori answers with a copy of `messages`, as
// a server builds its list for each call.
class ListServer final : public vostel::FrameObject {
 public:
  explicit ListServer(const com::Variant& messages) : messages_(messages) {}

 protected:
  HRESULT HandleCall(vostel::CallFrame& frame) override {
    if (frame.op().name != "GetErori") return E_NOTIMPL;
    VARIANT copy = messages_.Copy().Detach();
    frame.SetVariant(0, &copy);
    return S_OK;
  }

 private:
  const com::Variant& messages_;
};

const ui::ControlSpec& PanelSpec() {
  for (const console::LayoutRow& row : console::FormLayout())
    if (row.control.name == "Erori") return row.control;
  std::abort();
}


template <typename Show>
void TimeShowing(benchmark::State& state, ui::Backend& app, Show show) {
  double cpuSeconds = 0;
  for (auto _ : state) {
    auto form = app.CreateForm(console::FormProperties());
    ui::Memo& memo = form->AddMemo(PanelSpec());
    ui::QtWindowOf(*form)->show();
    QCoreApplication::processEvents();

    auto start = std::chrono::steady_clock::now();
    double cpuStart = ThreadCpuSeconds();
    const int lines = show(memo);
    QCoreApplication::processEvents();
    cpuSeconds += ThreadCpuSeconds() - cpuStart;
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());

    if (lines != kRows) state.SkipWithError("the panel does not hold every row");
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
  const com::Variant list = com::MakeStringArray(MakeRows());
  QString joined;
  {
    std::string text;
    text.reserve(static_cast<size_t>(kRows) * 61);
    console::ForEachText(list.Get(), [&](std::string row) {
      text += row;
      text += '\n';
    });
    joined = QString::fromStdString(text);
  }
  auto server = com::ComPtr<ListServer>::Adopt(new ListServer(list));

  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  configure(benchmark::RegisterBenchmark("QPlainTextEdit::setPlainText (prebuilt text)", [&](benchmark::State& s) {
    TimeShowing(s, *app, [&](ui::Memo& memo) {
      QPlainTextEdit* edit = PlainTextInPlaceOf(memo);
      edit->setPlainText(joined);
      return edit->document()->blockCount() - 1;
    });
  }));
  configure(benchmark::RegisterBenchmark("ShowResultList (panel)", [&](benchmark::State& s) {
    TimeShowing(s, *app, [&](ui::Memo& memo) {
      console::ShowResultList(list.Get(), memo);
      return memo.LineCount();
    });
  }));
  configure(benchmark::RegisterBenchmark("ShowResultList (row buffer, one assignment)", [&](benchmark::State& s) {
    TimeShowing(s, *app, [&](ui::Memo& memo) {
      ui::StringList buffer;
      console::ShowResultList(list.Get(), buffer);
      memo.Assign(std::move(buffer));
      return memo.LineCount();
    });
  }));
  configure(benchmark::RegisterBenchmark("ShowResultList (line store buffer, one assignment)", [&](benchmark::State& s) {
    TimeShowing(s, *app, [&](ui::Memo& memo) {
      ui::LineStore buffer;
      console::ShowResultList(list.Get(), buffer);
      memo.Assign(std::move(buffer));
      return memo.LineCount();
    });
  }));
  configure(benchmark::RegisterBenchmark("ShowMessageList (GetErori in-process + panel)", [&](benchmark::State& s) {
    TimeShowing(s, *app, [&](ui::Memo& memo) {
      console::ShowMessageList(*server, memo);
      return memo.LineCount();
    });
  }));

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
