// What the transport costs, side by side in one run:
//
//  - a call with one short argument (SetCautareNART) in-process, through a
//    local server (Unix socket) and a remote one (TCP with TLS, on loopback),
//    against a plain ping-pong over a Unix socket and over loopback TCP that
//    moves the same bytes per round trip as the call does (measured on the
//    daemon's side, /proc/PID/io, before the run);
//  - a 1,000,000-row result list through the local and the remote server,
//    against the in-process call followed by a plain transfer of as many
//    bytes as the answer takes on the wire, over a Unix socket and over TCP.
//
// Each case also reports the CPU time of both ends per iteration
// (total_cpu_us: this process's threads, plus the daemon's for the
// transport cases; daemon_cpu_us the daemon's alone), and the run ends with
// the ratios of each case to its baseline by wall and by CPU time (the
// medians, with --benchmark_repetitions) and the machine's load.
//
// The daemon (BUILD/bin/vostel-server) hosts the test server library
// (BUILD/lib/libvostel_test_server.so); both are found next to this program.
// Run: BUILD/bin/remote_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "activation/activation.h"
#include "com/com.h"
#include "remote/certificates.h"
#include "remote/marshal.h"
#include "remote/testing/test_classes.h"
#include "vostel/VostelServer_TLB.h"

extern char** environ;

namespace {

constexpr long kRows = 1000000;

std::filesystem::path ProgramDir() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

// --- the daemon -----------------------------------------------------------------

struct Environment {
  std::filesystem::path dir;
  pid_t daemon = -1;
  uint16_t tls_port = 0;
  uint64_t result_bytes = 0;  // encoded size of the 1,000,000-row list
  // Bytes one SetCautareNART round trip moves over the local socket: what
  // the daemon reads (the call and the release of its answer) and writes.
  size_t call_bytes_in = 0, call_bytes_out = 0;
  com::ComPtr<IVostelObject> inproc, local, remote;
};
Environment* env = nullptr;  // main()'s, while the benchmarks run

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The daemon's bytes read and written through system calls so far.
std::pair<uint64_t, uint64_t> DaemonIo(pid_t daemon) {
  std::ifstream in("/proc/" + std::to_string(daemon) + "/io");
  std::string key;
  uint64_t value = 0, read = 0, written = 0;
  while (in >> key >> value) {
    if (key == "rchar:") read = value;
    if (key == "wchar:") written = value;
  }
  return {read, written};
}

// The daemon's CPU time so far, in microseconds.
double DaemonCpuMicroseconds(pid_t daemon) {
  std::ifstream in("/proc/" + std::to_string(daemon) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses: state is field 3,
  // utime and stime fields 14 and 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return 1e6 * static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool StartDaemon(Environment& e) {
  std::string program = (ProgramDir() / "vostel-server").string();
  std::vector<std::string> args = {program,
                                   "--registry", (e.dir / "daemon.reg").string(),
                                   "--socket", (e.dir / "server.sock").string(),
                                   "--listen", "127.0.0.1:0",
                                   "--cert", (e.dir / "certs/server.pem").string(),
                                   "--key", (e.dir / "certs/server.key").string(),
                                   "--ca", (e.dir / "certs/ca.pem").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string log = (e.dir / "daemon.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int rc = posix_spawn(&e.daemon, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  for (int i = 0; i < 1000; ++i) {
    std::string text = Read(log);
    size_t at = text.find("listening on tls:");
    if (at != std::string::npos) {
      std::string line = text.substr(at, text.find('\n', at) - at);
      e.tls_port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool MeasureCallBytes(Environment& e) {
  com::Bstr key("NART");
  constexpr int kCalls = 1000;
  for (int i = 0; i < 10; ++i) e.local->SetCautareNART(key.Get());
  auto before = DaemonIo(e.daemon);
  for (int i = 0; i < kCalls; ++i) e.local->SetCautareNART(key.Get());
  auto after = DaemonIo(e.daemon);
  e.call_bytes_in = static_cast<size_t>((after.first - before.first) / kCalls);
  e.call_bytes_out = static_cast<size_t>((after.second - before.second) / kCalls);
  if (!e.call_bytes_in || !e.call_bytes_out) {
    std::fprintf(stderr, "cannot read the daemon's /proc/%d/io\n", static_cast<int>(e.daemon));
    return false;
  }
  return true;
}

bool SetUp(Environment& e) {
  e.dir = std::filesystem::temp_directory_path() / ("vostel-remote-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(e.dir);
  std::string error;
  if (FAILED(vostel::remote::MakeTestCertificates((e.dir / "certs").string(), "localhost", &error))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::string library = (ProgramDir().parent_path() / "lib/libvostel_test_server.so").string();
  std::ofstream(e.dir / "daemon.reg") << "[{6B1D2C7E-3A0F-4F59-9C1E-5D7A2B8E4F01}]\nInprocServer = " << library
                                      << "\n";
  std::ofstream(e.dir / "client.reg") << "[{6B1D2C7E-3A0F-4F59-9C1E-5D7A2B8E4F01}]\nInprocServer = " << library
                                      << "\nLocalServer = " << (e.dir / "server.sock").string() << "\n";
  if (!StartDaemon(e)) {
    std::fprintf(stderr, "vostel-server did not start:\n%s\n", Read(e.dir / "daemon.log").c_str());
    return false;
  }
  com::ActivationOptions options;
  options.registry_file = (e.dir / "client.reg").string();
  options.certificate = (e.dir / "certs/client.pem").string();
  options.key = (e.dir / "certs/client.key").string();
  options.ca = (e.dir / "certs/ca.pem").string();
  options.server_name = "localhost";
  options.remote_port = e.tls_port;
  com::SetActivationOptions(options);

  const CLSID& clsid = vostel::testing::kMirrorClsid;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVostelObject, e.inproc.PutVoid());
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IVostelObject, e.local.PutVoid());
  std::u16string machine = u"127.0.0.1";
  COSERVERINFO server{0, machine.data(), nullptr, 0};
  MULTI_QI result{&IID_IVostelObject, nullptr, S_OK};
  if (SUCCEEDED(hr)) hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &result);
  e.remote.Attach(static_cast<IVostelObject*>(result.pItf));
  if (FAILED(hr)) {
    std::fprintf(stderr, "creating the objects failed: %08X\n", static_cast<unsigned>(hr));
    return false;
  }
  com::Bstr rows("rows:" + std::to_string(kRows));
  com::Variant list;
  e.inproc->GetLuni(rows.Get(), list.Out());
  e.result_bytes = vostel::remote::EncodedSize(list.Get());
  return MeasureCallBytes(e);
}

void TearDown(Environment& e) {
  e.inproc.Reset();
  e.local.Reset();
  e.remote.Reset();
  if (e.daemon > 0) {
    ::kill(e.daemon, SIGTERM);
    ::waitpid(e.daemon, nullptr, 0);
  }
  std::filesystem::remove_all(e.dir);
}

// --- plain sockets ------------------------------------------------------------

bool WriteAll(int fd, const char* data, size_t size) {
  while (size) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size) {
    ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A connected pair over loopback TCP (`tcp`) or a Unix socket pair.
std::pair<int, int> ConnectedPair(bool tcp) {
  if (!tcp) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    return {fds[0], fds[1]};
  }
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int server = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return {client, server};
}

// --- benchmarks ---------------------------------------------------------------

enum class Place { InProcess, LocalServer, RemoteTls };

IVostelObject* Target(Place place) {
  switch (place) {
    case Place::InProcess:
      return env->inproc.Get();
    case Place::LocalServer:
      return env->local.Get();
    case Place::RemoteTls:
      return env->remote.Get();
  }
  return nullptr;
}

// This process's CPU time so far (every thread), in microseconds.
double ProcessCpuMicroseconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto us = [](const timeval& t) { return 1e6 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

// Reports, per iteration of `state`'s loop, the CPU time of both ends
// (total_cpu_us: this process's threads, and the daemon when `daemon`),
// and the daemon's alone (daemon_cpu_us).  On a busy machine the CPU times
// compare more fairly than the wall times.
class CpuTime {
 public:
  explicit CpuTime(bool daemon)
      : daemon_(daemon), process_(ProcessCpuMicroseconds()), daemon_start_(daemon ? DaemonCpuMicroseconds(env->daemon) : 0) {}
  void Report(benchmark::State& state) const {
    double iterations = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    double daemon = daemon_ ? DaemonCpuMicroseconds(env->daemon) - daemon_start_ : 0;
    state.counters["total_cpu_us"] = (ProcessCpuMicroseconds() - process_ + daemon) / iterations;
    if (daemon_) state.counters["daemon_cpu_us"] = daemon / iterations;
  }

 private:
  bool daemon_;
  double process_;
  double daemon_start_;
};

void CallRoundTrip(benchmark::State& state, Place place) {
  IVostelObject* target = Target(place);
  com::Bstr key("NART");
  CpuTime cpu(place != Place::InProcess);
  for (auto _ : state) {
    HRESULT hr = target->SetCautareNART(key.Get());
    if (FAILED(hr)) state.SkipWithError("call failed");
  }
  cpu.Report(state);
}
void BM_SetCautareNART_InProcess(benchmark::State& state) { CallRoundTrip(state, Place::InProcess); }
void BM_SetCautareNART_LocalServer(benchmark::State& state) { CallRoundTrip(state, Place::LocalServer); }
void BM_SetCautareNART_RemoteTls(benchmark::State& state) { CallRoundTrip(state, Place::RemoteTls); }

// A round trip of the call's size: the request's bytes out, the answer's back.
void PlainPingPong(benchmark::State& state, bool tcp) {
  auto [client, server] = ConnectedPair(tcp);
  const size_t in = env->call_bytes_in, out = env->call_bytes_out;
  std::thread echo([server = server, in, out] {
    std::vector<char> request(in), answer(out, 'a');
    while (ReadAll(server, request.data(), request.size()) && WriteAll(server, answer.data(), answer.size())) {
    }
  });
  std::vector<char> request(in, 'q'), answer(out);
  CpuTime cpu(false);
  for (auto _ : state) {
    WriteAll(client, request.data(), request.size());
    ReadAll(client, answer.data(), answer.size());
  }
  cpu.Report(state);
  ::shutdown(client, SHUT_RDWR);
  echo.join();
  ::close(client);
  ::close(server);
}
void BM_PlainUnixPingPong(benchmark::State& state) { PlainPingPong(state, false); }
void BM_PlainTcpPingPong(benchmark::State& state) { PlainPingPong(state, true); }

// The 1,000,000-row list from `target`.
void FetchList(benchmark::State& state, IVostelObject* target) {
  com::Bstr rows("rows:" + std::to_string(kRows));
  com::Variant list;
  HRESULT hr = target->GetLuni(rows.Get(), list.Out());
  if (FAILED(hr) || list.Get().parray->rgsabound[0].cElements != static_cast<ULONG>(kRows))
    state.SkipWithError("call failed");
}

void ResultList(benchmark::State& state, Place place) {
  IVostelObject* target = Target(place);
  CpuTime cpu(place != Place::InProcess);
  for (auto _ : state) FetchList(state, target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * env->result_bytes));
  cpu.Report(state);
}
void BM_ResultList_InProcess(benchmark::State& state) { ResultList(state, Place::InProcess); }
void BM_ResultList_LocalServer(benchmark::State& state) { ResultList(state, Place::LocalServer); }
void BM_ResultList_RemoteTls(benchmark::State& state) { ResultList(state, Place::RemoteTls); }

// A plain transfer of the answer's bytes on a warm connection, after the
// in-process call when `with_call`.
void PlainBulk(benchmark::State& state, bool tcp, bool with_call) {
  auto [client, server] = ConnectedPair(tcp);
  const size_t bytes = env->result_bytes;
  std::vector<char> payload(bytes, 'r');
  std::vector<char> received(bytes);
  char go = 0;
  std::thread sender([&, server = server] {
    while (ReadAll(server, &go, 1) && WriteAll(server, payload.data(), payload.size())) {
    }
  });
  CpuTime cpu(false);
  for (auto _ : state) {
    if (with_call) FetchList(state, env->inproc.Get());
    WriteAll(client, &go, 1);
    ReadAll(client, received.data(), received.size());
  }
  cpu.Report(state);
  ::shutdown(client, SHUT_RDWR);
  sender.join();
  ::close(client);
  ::close(server);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
void BM_PlainUnixSocketBulk(benchmark::State& state) { PlainBulk(state, false, false); }
void BM_PlainTcpBulk(benchmark::State& state) { PlainBulk(state, true, false); }
void BM_InProcessPlusUnixTransfer(benchmark::State& state) { PlainBulk(state, false, true); }
void BM_InProcessPlusTcpTransfer(benchmark::State& state) { PlainBulk(state, true, true); }

BENCHMARK(BM_PlainUnixPingPong);
BENCHMARK(BM_PlainTcpPingPong);
BENCHMARK(BM_SetCautareNART_InProcess);
BENCHMARK(BM_SetCautareNART_LocalServer);
BENCHMARK(BM_SetCautareNART_RemoteTls);
BENCHMARK(BM_PlainUnixSocketBulk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainTcpBulk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResultList_InProcess)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InProcessPlusUnixTransfer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InProcessPlusTcpTransfer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResultList_LocalServer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResultList_RemoteTls)->Unit(benchmark::kMillisecond)->Iterations(5);

// The console's report, with each case's wall time kept for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      wall_[run.benchmark_name()] = run.GetAdjustedRealTime() * Seconds(run.time_unit);
      auto cpu = run.counters.find("total_cpu_us");
      if (cpu != run.counters.end()) cpu_[run.benchmark_name()] = cpu->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Each goal: the case, its baseline, the largest ratio allowed.
  void PrintRatios() const {
    struct Goal {
      const char* what;
      const char* measured;
      const char* baseline;
      double limit;
    };
    const Goal goals[] = {
        {"SetCautareNART, local server vs Unix ping-pong", "BM_SetCautareNART_LocalServer", "BM_PlainUnixPingPong", 2.5},
        {"SetCautareNART, remote TLS vs TCP ping-pong", "BM_SetCautareNART_RemoteTls", "BM_PlainTcpPingPong", 3.0},
        {"1,000,000 rows, local server vs in-process + Unix transfer", "BM_ResultList_LocalServer/iterations:5",
         "BM_InProcessPlusUnixTransfer/iterations:5", 1.5},
        {"1,000,000 rows, remote TLS vs in-process + TCP transfer", "BM_ResultList_RemoteTls/iterations:5",
         "BM_InProcessPlusTcpTransfer/iterations:5", 2.0},
    };
    std::printf("\nRatios, by wall time and by the CPU time of both ends (goal in brackets):\n");
    for (const Goal& goal : goals) {
      double measured = Find(wall_, goal.measured), baseline = Find(wall_, goal.baseline);
      double measured_cpu = Find(cpu_, goal.measured), baseline_cpu = Find(cpu_, goal.baseline);
      if (measured <= 0 || baseline <= 0 || measured_cpu <= 0 || baseline_cpu <= 0) continue;
      std::printf("  %-62s wall %5.2fx  cpu %5.2fx  [<= %.1fx]\n", goal.what, measured / baseline,
                  measured_cpu / baseline_cpu, goal.limit);
    }
    if (FILE* uptime = ::popen("uptime", "r")) {
      char line[256];
      if (std::fgets(line, sizeof line, uptime)) std::printf("Load at the end:%s", line);
      ::pclose(uptime);
    }
  }

 private:
  static double Seconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-9;
      case benchmark::kMicrosecond:
        return 1e-6;
      case benchmark::kMillisecond:
        return 1e-3;
      default:
        return 1;
    }
  }

  // A case's figure: the median of its repetitions when it was repeated.
  static double Find(const std::map<std::string, double>& figures, const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      auto found = figures.find(key);
      if (found != figures.end()) return found->second;
    }
    return 0;
  }

  std::map<std::string, double> wall_, cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Environment environment;
  env = &environment;
  int status = 0;
  if (SetUp(environment)) {
    std::printf("1,000,000-row result list: %llu bytes on the wire; SetCautareNART: %zu bytes to the daemon, %zu back\n",
                static_cast<unsigned long long>(environment.result_bytes), environment.call_bytes_in,
                environment.call_bytes_out);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
  } else {
    status = 1;
  }
  TearDown(environment);
  env = nullptr;
  benchmark::Shutdown();
  CoUninitialize();
  return status;
}
