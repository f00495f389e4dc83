// Uploading a large document file in-process: the click on "SendDocComanda"
// (reading the file, decoding it, cutting it into lines, building the string
// array and calling SendDocFile on a server object that only counts what it
// receives), against reading the same file and decoding it with iconv alone.
//
// The files are 1,000,000 lines of 100 bytes (100 MB), written
// once per run into a temporary folder: one in code page 1250 without a
// byte-order mark (read with the ANSI code page setting 1250), one in UTF-8
// with its mark.
//
// The "reference" cases send to the reference server in-process, which reads
// the whole list into its own lines before it judges the upload (it refuses
// more than 64 MiB, so these 100 MB are read and then refused): they show
// how often the document is held at the peak of a real in-process upload.
//
// Peak memory is each case's own: the process's resident high-water mark
// (VmHWM) is reset before the case (/proc/self/clear_refs) and read after
// it, reported as the counter peak_MB. The run ends with the ratios of the
// uploads to their baselines and the machine's load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "console/files/codepage.h"
#include "console/form/ClVostel.h"
#include "server/object/vostel_object.h"
#include "ui/headless_backend.h"
#include "vostel/call_frame.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 1'000'000;

// A server that accepts every call and remembers how many lines the last
// upload held.
class CountingServer final : public vostel::FrameObject {
 public:
  static com::ComPtr<CountingServer> Create() { return com::ComPtr<CountingServer>::Adopt(new CountingServer); }
  long lastUploadLines = -1;

 protected:
  HRESULT HandleCall(vostel::CallFrame& frame) override {
    if (frame.op().position == vostel::PositionOf(vostel::Op::SendDocFile)) {
      const VARIANT& lines = frame[0];
      LONG lo = 0, hi = -1;
      if ((lines.vt & VT_ARRAY) && lines.parray) {
        SafeArrayGetLBound(lines.parray, 1, &lo);
        SafeArrayGetUBound(lines.parray, 1, &hi);
      }
      lastUploadLines = hi - lo + 1;
    }
    return S_OK;
  }

 private:
  CountingServer() = default;
  ~CountingServer() override = default;
};

// The benchmark files, written by main() and removed with this object.
class Files {
 public:
  Files() {
    folder_ = fs::temp_directory_path() / "vostel-upload-bench-XXXXXX";
    if (!::mkdtemp(folder_.data())) throw std::runtime_error("mkdtemp");
    // One record in both encodings: Romanian letters (ş ţ ă î â) are one
    // byte in 1250 and two in UTF-8.
    cp1250_ = Write("doc1250.txt", "", "\xBA\xFE\xE3\xEE\xE2");
    utf8_ = Write("docutf8.txt", "\xEF\xBB\xBF", "\xC8\x99\xC8\x9B\xC4\x83\xC3\xAE\xC3\xA2");
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  const std::string& Cp1250() const { return cp1250_; }
  const std::string& Utf8() const { return utf8_; }

 private:

  // kLines lines of exactly 100 bytes with their CR LF, padded with a
  // remarks field.
  std::string Write(const char* name, const char* mark, const char* letters) {
    const std::string path = folder_ + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    std::fputs(mark, out);
    char line[256];
    for (int i = 0; i < kLines; ++i) {
      int n = std::snprintf(line, sizeof line, "CMD;%07d;10.12.2024;165843;ART%05d;%d;%d.%02d;Bra%sov Timi%soara %s;", i,
                            i % 99991, i % 500, i % 1000, i % 100, letters, letters, letters);
      while (n < 98) line[n++] = 'x';
      line[n++] = '\r';
      line[n++] = '\n';
      std::fwrite(line, 1, static_cast<size_t>(n), out);
    }
    std::fclose(out);
    return path;
  }

  std::string folder_;
  std::string cp1250_;
  std::string utf8_;
};

// Starts a new peak of the resident set at what is resident now, with the
// memory that earlier cases freed given back first.
void ResetPeakMemory() {
  malloc_trim(0);
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The resident set's peak since ResetPeakMemory, in MB.
double PeakMegabytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
  std::fclose(f);
  return kib / 1024.0;
}

void BM_Upload(benchmark::State& state, const std::string& path, bool reference) {
  auto app = ui::MakeHeadlessBackend();
  console::UserEnvironment env;
  env.configDir = env.dataDir = fs::temp_directory_path();
  env.ansiCodePage = 1250;
  console::Settings settings(env);
  settings.Set("Paths", "Comenzi", path);
  com::ComPtr<CountingServer> server = CountingServer::Create();
  const std::string folder = fs::temp_directory_path().string();
  console::ServerConnector connector{[&] {
                                       if (!reference) return com::ComPtr<IVostelObject>(server);
                                       server::Settings store;
                                       store.database = ":memory:";
                                       store.folders.documents = folder;
                                       com::ComPtr<IVostelObject> object;
                                       com::OleCheck(server::VostelObject::Create(store, nullptr, &object));
                                       return object;
                                     },
                                     [](std::string_view) -> com::ComPtr<IVostelObject> {
                                       throw com::Error("no remote machine");
                                     }};
  console::TForm1 form(*app, settings, std::move(connector));
  form.FormCreate();
  ResetPeakMemory();
  for (auto _ : state) {
    try {
      form.SendDocComandaClick();
    } catch (const std::exception&) {
      if (!reference) throw;  // the reference server refuses these 100 MB once it has read them
    }
    if (!reference && server->lastUploadLines != kLines) state.SkipWithError("the server did not receive every line");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
  state.counters["peak_MB"] = PeakMegabytes();
}

// Reading the file whole and decoding it to UTF-8 with iconv, nothing else.
// The output buffer is sized for the worst case but only the part iconv
// writes is touched, so the peak is the file and its decoded text.
void BM_IconvOnly(benchmark::State& state, const std::string& path, bool utf8) {
  ResetPeakMemory();
  for (auto _ : state) {
    std::string bytes;
    {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      bytes.resize(fs::file_size(path));
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    }
    iconv_t cd = iconv_open("UTF-8", utf8 ? "UTF-8" : "CP1250");
    const size_t capacity = bytes.size() * 2;
    std::unique_ptr<char[]> text(new char[capacity]);
    char* in = bytes.data() + (utf8 ? 3 : 0);
    size_t inLeft = bytes.size() - (utf8 ? 3 : 0);
    char* out = text.get();
    size_t outLeft = capacity;
    iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    benchmark::DoNotOptimize(text.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
  state.counters["peak_MB"] = PeakMegabytes();
}

// The console's report, with each case's wall time and peak kept for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      auto peak = run.counters.find("peak_MB");
      results_[run.benchmark_name()] = {run.GetAdjustedRealTime(),
                                        peak == run.counters.end() ? 0.0 : static_cast<double>(peak->second)};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nRatios to reading the file + iconv (goal: time <= 1.3x, peak memory <= 1.5x):\n");
    for (const char* encoding : {"1250", "utf8"}) {
      auto upload = results_.find(std::string("Upload/") + encoding);
      auto baseline = results_.find(std::string("IconvOnly/") + encoding);
      if (upload == results_.end() || baseline == results_.end()) continue;
      std::printf("  %-5s time %.2fx, peak memory %.2fx (%.0f MB vs %.0f MB)\n", encoding,
                  upload->second.wall / baseline->second.wall, upload->second.peak / baseline->second.peak,
                  upload->second.peak, baseline->second.peak);
    }
    if (FILE* uptime = ::popen("uptime", "r")) {
      char line[256];
      if (std::fgets(line, sizeof line, uptime)) std::printf("Load at the end:%s", line);
      ::pclose(uptime);
    }
  }

 private:
  struct Result {
    double wall;
    double peak;
  };
  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Files files;
  const std::string cp1250 = files.Cp1250();
  const std::string utf8 = files.Utf8();
  benchmark::RegisterBenchmark("Upload/1250", [&](benchmark::State& s) { BM_Upload(s, cp1250, false); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Upload/reference/1250", [&](benchmark::State& s) { BM_Upload(s, cp1250, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("IconvOnly/1250", [&](benchmark::State& s) { BM_IconvOnly(s, cp1250, false); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Upload/utf8", [&](benchmark::State& s) { BM_Upload(s, utf8, false); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("IconvOnly/utf8", [&](benchmark::State& s) { BM_IconvOnly(s, utf8, true); })
      ->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
