// A result list of 1,000,000 rows of 60 characters through the console's query
// buttons into the Qt message panel, and the sales history of 100,000 lines
// read one call per line, each against putting the same text into the panel
// directly in the same run:
//  - "GetParteneri" (list query: rows appended to the panel),
//  - "JAQ" (waits during the call, then appends the rows),
//  - "getstocart" (buffered: rows collected, then one assignment),
//  - "getnomarticole" (rows buffered),
//  - "GetIstoricvanzari" (Button22: one server call and one panel line per
//    history line),
//  - baselines: QPlainTextEdit::setPlainText of the text built in advance (the
//    least any panel on QPlainTextEdit can do), in a plain text control of the
//    panel's place and size, and Memo::SetText of the ui layer;
//  - "SAVETOFILE" with the 1,000,000 rows in the panel, the file in code page
//    1250, against iconv of the same text (CR LF after every row) and one
//    write of it.
//
// The server is an in-process object that hands over an answer built before
// the click, so the time is the console's: the click handler (clear, call,
// read the variant, fill the panel) and the event processing that follows it
// (layout and paint of the visible part). Counters: peak_rss_MB is the
// process's peak resident size so far (getrusage; it only grows, so run one
// benchmark per process with --benchmark_filter to see each one's own peak),
// rss_MB the resident size with the panel still full.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <fcntl.h>
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/form/ClVostel.h"
#include "console/files/settings.h"
#include "ui/line_store.h"
#include "ui/qt_backend.h"
#include "vostel/call_frame.h"

namespace {

constexpr int kRows = 1'000'000;
constexpr int kHistoryLines = 100'000;

std::vector<std::string> MakeRows(int count) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string row = "ART" + std::to_string(100000 + i) + ";Articol de proba;BUC;19;";
    row.resize(60, static_cast<char>('0' + i % 10));
    rows.push_back(std::move(row));
  }
  return rows;
}

QString Joined(const std::vector<std::string>& rows) {
  std::string text;
  text.reserve(rows.size() * 61);
  for (const auto& row : rows) {
    text += row;
    text += '\n';
  }
  return QString::fromStdString(text);
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The least a save in code page 1250 can do: one iconv of the whole text and
// one write. Returns the bytes written.
std::size_t IconvAndWrite(const std::string& utf8, const std::string& path) {
  iconv_t cd = iconv_open("CP1250", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP1250 in iconv");
  std::string out(utf8.size(), '\0');  // a single-byte code page: never longer
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  const std::size_t converted = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (converted == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv failed");
  out.resize(out.size() - outLeft);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const ssize_t written = ::write(fd, out.data(), out.size());
  ::close(fd);
  if (written != static_cast<ssize_t>(out.size())) throw std::runtime_error("short write");
  return out.size();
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

// The server of the benchmark: every list query answers status 0 and the
// list prepared before the click (handed over, not copied); the sales
// history answers its lines one per call.
class BenchServer final : public vostel::FrameObject {
 public:
  static com::ComPtr<BenchServer> Create() {
    return com::ComPtr<BenchServer>::Adopt(new BenchServer());
  }

  void PrepareList(com::Variant list) { list_ = std::move(list); }
  void PrepareHistory(const std::vector<std::string>* lines) {
    history_ = lines;
    next_ = 0;
  }

 protected:
  HRESULT HandleCall(vostel::CallFrame& frame) override {
    const std::string_view name = frame.op().name;
    if (name == "GetIstoricvanzari") {
      frame.SetLong(frame.OutIndex(0), 0);
      frame.SetLong(frame.OutIndex(1), history_ ? static_cast<LONG>(history_->size()) : 0);
      return S_OK;
    }
    if (name == "GetNextIstoricvanzari") {
      if (!history_ || next_ >= history_->size()) {
        frame.SetLong(frame.OutIndex(0), 1);
        return S_OK;
      }
      const size_t i = next_++;
      frame.SetLong(frame.OutIndex(0), next_ == history_->size() ? 1 : 0);
      frame.SetText(frame.OutIndex(1), (*history_)[i]);
      return S_OK;
    }
    for (size_t i = 0; i < frame.size(); ++i) {
      if (frame.kind(i) == vostel::ParamKind::OutVariant) {
        VARIANT list = list_.Detach();
        frame.SetVariant(i, &list);
      }
    }
    return S_OK;
  }

 private:
  BenchServer() = default;
  ~BenchServer() override = default;
  com::Variant list_;
  const std::vector<std::string>* history_ = nullptr;
  size_t next_ = 0;
};

class Bench {
 public:
  explicit Bench(ui::Backend& app)
      : folder_(MakeFolder()), settings_(Environment(folder_)), server_(BenchServer::Create()) {
    settings_.Set("Text", "AnsiCodePage", "1250");
    settings_.Set("Drives", "C", folder_);
    com::ComPtr<IVostelObject> held(server_);
    console::ServerConnector connector{
        [held]() { return held; },
        [held](std::string_view) { return held; },
    };
    form_.emplace(app, settings_, std::move(connector));
    form_->FormCreate();
    app.SetExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        error_ = e.what();
      } catch (...) {
        error_ = "unknown exception";
      }
    });
    // The baseline's plain text control, in the panel's place, set up as the
    // panel was on QPlainTextEdit; shown only while a baseline runs.
    QWidget* panel = ui::QtWidgetOf(*form_->Erori);
    plain_ = new QPlainTextEdit(panel->parentWidget());
    plain_->setGeometry(panel->geometry());
    plain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plain_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    plain_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain_->hide();
    ui::QtWindowOf(form_->Window())->show();
    QCoreApplication::processEvents();
  }
  ~Bench() {
    form_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  console::TForm1& Form() { return *form_; }
  const std::string& Folder() const { return folder_; }

  // Shows the plain text control in the panel's place (or the panel again).
  QPlainTextEdit* Plain(bool shown) {
    plain_->setPlainText(QString());
    plain_->setVisible(shown);
    ui::QtWidgetOf(*form_->Erori)->setVisible(!shown);
    QCoreApplication::processEvents();
    return plain_;
  }
  BenchServer& Server() { return *server_; }

  // Runs `fill` per iteration on the emptied panel and times it with the
  // events it leaves to process; `prepare` runs untimed before each. `fill`
  // returns the lines it shows.
  template <typename Prepare, typename Fill>
  void Time(benchmark::State& state, int expectedLines, Prepare prepare, Fill fill) {
    double cpuSeconds = 0;
    for (auto _ : state) {
      form_->Erori->Clear();
      QCoreApplication::processEvents();
      prepare();
      error_.clear();

      auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuSeconds();
      const int lines = fill();
      QCoreApplication::processEvents();
      cpuSeconds += ThreadCpuSeconds() - cpuStart;
      auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());

      if (!error_.empty()) state.SkipWithError(error_.c_str());
      if (lines != expectedLines) state.SkipWithError("the panel does not hold every row");
      state.counters["rss_MB"] = RssMb();
    }
    form_->Erori->Clear();
    QCoreApplication::processEvents();
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["cpu_ms"] = 1000 * cpuSeconds / static_cast<double>(state.iterations());
  }

  void Click(const char* button) { static_cast<ui::Button*>(form_->Window().Find(button))->Click(); }

 private:
  static std::string MakeFolder() {
    std::string base = (std::filesystem::temp_directory_path() / "vostelcl-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) throw std::runtime_error("cannot create a temporary folder");
    return base;
  }
  static console::UserEnvironment Environment(const std::string& folder) {
    console::UserEnvironment env;
    env.configDir = folder + "/config";
    env.dataDir = folder;
    return env;
  }

  std::string folder_;
  console::Settings settings_;
  com::ComPtr<BenchServer> server_;
  std::optional<console::TForm1> form_;
  QPlainTextEdit* plain_ = nullptr;  // owned by the form's window
  std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);

  auto app = ui::MakeQtBackend();
  Bench bench(*app);
  const std::vector<std::string> rows = MakeRows(kRows);
  const std::vector<std::string> history = MakeRows(kHistoryLines);
  const QString joinedRows = Joined(rows);
  const QString joinedHistory = Joined(history);
  std::string rowsText;  // CR LF after every row, as the panel's text has it
  for (const auto& row : rows) rowsText.append(row).append("\r\n");

  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  auto nothing = [] {};
  auto panelLines = [&bench] { return bench.Form().Erori->LineCount(); };
  auto plainLines = [](QPlainTextEdit* edit) { return edit->document()->blockCount() - 1; };
  auto prepareRows = [&] { bench.Server().PrepareList(com::MakeStringArray(rows)); };

  // 1,000,000 rows.
  configure(benchmark::RegisterBenchmark("rows/QPlainTextEdit::setPlainText (prebuilt text)", [&](auto& state) {
    QPlainTextEdit* edit = bench.Plain(true);
    bench.Time(state, kRows, nothing, [&] {
      edit->setPlainText(joinedRows);
      return plainLines(edit);
    });
    bench.Plain(false);
  }));
  configure(benchmark::RegisterBenchmark("rows/Memo::SetText (prebuilt text)", [&](auto& state) {
    bench.Time(state, kRows, nothing, [&] {
      bench.Form().Erori->SetText(rowsText);
      return panelLines();
    });
  }));
  for (const char* button : {"GetParteneri", "JAQ", "getstocart", "getnomarticole"}) {
    configure(benchmark::RegisterBenchmark((std::string("rows/") + button).c_str(), [&, button](auto& state) {
      bench.Time(state, kRows, prepareRows, [&] {
        bench.Click(button);
        return panelLines();
      });
    }));
  }

  // The sales history, 100,000 lines.
  configure(benchmark::RegisterBenchmark("history/QPlainTextEdit::setPlainText (prebuilt text)", [&](auto& state) {
    QPlainTextEdit* edit = bench.Plain(true);
    bench.Time(state, kHistoryLines, nothing, [&] {
      edit->setPlainText(joinedHistory);
      return plainLines(edit);
    });
    bench.Plain(false);
  }));
  configure(benchmark::RegisterBenchmark("history/GetIstoricvanzari", [&](auto& state) {
    bench.Time(state, kHistoryLines, [&] { bench.Server().PrepareHistory(&history); },
               [&] {
                 bench.Click("Button22");
                 return panelLines();
               });
  }));

  // SAVETOFILE of the 1,000,000 rows in code page 1250.
  auto fillPanel = [&] {
    ui::LineStore store;
    for (const auto& row : rows) store.Add(row);
    bench.Form().Erori->Assign(std::move(store));
  };
  const std::string saved = bench.Folder() + "/vostelcl.txt";
  configure(benchmark::RegisterBenchmark("save/iconv + one write (prebuilt text)", [&](auto& state) {
    bench.Time(state, kRows, nothing, [&] {
      IconvAndWrite(rowsText, saved);
      return std::filesystem::file_size(saved) == rowsText.size() ? kRows : 0;
    });
  }));
  configure(benchmark::RegisterBenchmark("save/SAVETOFILE", [&](auto& state) {
    bench.Time(state, kRows, fillPanel, [&] {
      bench.Click("SAVETOFILE");
      return std::filesystem::file_size(saved) == rowsText.size() ? panelLines() : 0;
    });
  }));

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
