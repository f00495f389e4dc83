// What the transport costs: a call with one short argument (SetCautareNART)
// in-process, through a local server (Unix socket) and a remote one (TCP
// with TLS, on loopback), against a plain TCP ping-pong of about the same
// message size; and a 1,000,000-row result list through the local and the
// remote server against sending the same number of bytes over a plain Unix
// socket and a plain TCP socket.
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
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// About the size of SetCautareNART's request and answer on the wire.
constexpr size_t kCallMessageBytes = 192;
constexpr long kRows = 1000000;

std::filesystem::path ProgramDir() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

// --- the daemon -----------------------------------------------------------------

struct Environment {
  std::filesystem::path dir;
  pid_t daemon = -1;
  uint16_t tls_port = 0;
  uint64_t result_bytes = 0;  // encoded size of the 1,000,000-row list
  com::ComPtr<IVostelObject> inproc, local, remote;
};
Environment* env = nullptr;  // main()'s, while the benchmarks run

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  return true;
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

// which: 0 in-process, 1 local server, 2 remote over TLS.
void CallRoundTrip(benchmark::State& state, int which) {
  IVostelObject* target = which == 0 ? env->inproc.Get() : which == 1 ? env->local.Get() : env->remote.Get();
  com::Bstr key("NART");
  for (auto _ : state) {
    HRESULT hr = target->SetCautareNART(key.Get());
    if (FAILED(hr)) state.SkipWithError("call failed");
  }
}
void BM_SetCautareNART_InProcess(benchmark::State& state) { CallRoundTrip(state, 0); }
void BM_SetCautareNART_LocalServer(benchmark::State& state) { CallRoundTrip(state, 1); }
void BM_SetCautareNART_RemoteTls(benchmark::State& state) { CallRoundTrip(state, 2); }

void BM_PlainTcpPingPong(benchmark::State& state) {
  auto [client, server] = ConnectedPair(true);
  std::thread echo([server = server] {
    std::vector<char> buffer(kCallMessageBytes);
    while (ReadAll(server, buffer.data(), buffer.size()) && WriteAll(server, buffer.data(), buffer.size())) {
    }
  });
  std::vector<char> message(kCallMessageBytes, 'x');
  for (auto _ : state) {
    WriteAll(client, message.data(), message.size());
    ReadAll(client, message.data(), message.size());
  }
  ::shutdown(client, SHUT_RDWR);
  echo.join();
  ::close(client);
  ::close(server);
}

void ResultList(benchmark::State& state, int which) {
  IVostelObject* target = which == 0 ? env->inproc.Get() : which == 1 ? env->local.Get() : env->remote.Get();
  com::Bstr rows("rows:" + std::to_string(kRows));
  for (auto _ : state) {
    com::Variant list;
    HRESULT hr = target->GetLuni(rows.Get(), list.Out());
    if (FAILED(hr) || list.Get().parray->rgsabound[0].cElements != static_cast<ULONG>(kRows))
      state.SkipWithError("call failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * env->result_bytes));
}
void BM_ResultList_InProcess(benchmark::State& state) { ResultList(state, 0); }
void BM_ResultList_LocalServer(benchmark::State& state) { ResultList(state, 1); }
void BM_ResultList_RemoteTls(benchmark::State& state) { ResultList(state, 2); }

void PlainBulk(benchmark::State& state, bool tcp) {
  auto [client, server] = ConnectedPair(tcp);
  const size_t bytes = env->result_bytes;
  std::vector<char> payload(bytes, 'r');
  std::vector<char> received(bytes);
  char go = 0;
  std::thread sender([&, server = server] {
    while (ReadAll(server, &go, 1) && WriteAll(server, payload.data(), payload.size())) {
    }
  });
  for (auto _ : state) {
    WriteAll(client, &go, 1);
    ReadAll(client, received.data(), received.size());
  }
  ::shutdown(client, SHUT_RDWR);
  sender.join();
  ::close(client);
  ::close(server);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
void BM_PlainUnixSocketBulk(benchmark::State& state) { PlainBulk(state, false); }
void BM_PlainTcpBulk(benchmark::State& state) { PlainBulk(state, true); }

BENCHMARK(BM_PlainTcpPingPong);
BENCHMARK(BM_SetCautareNART_InProcess);
BENCHMARK(BM_SetCautareNART_LocalServer);
BENCHMARK(BM_SetCautareNART_RemoteTls);
BENCHMARK(BM_PlainUnixSocketBulk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainTcpBulk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResultList_InProcess)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResultList_LocalServer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResultList_RemoteTls)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    std::printf("1,000,000-row result list: %llu bytes on the wire\n",
                static_cast<unsigned long long>(environment.result_bytes));
    benchmark::RunSpecifiedBenchmarks();
  } else {
    status = 1;
  }
  TearDown(environment);
  env = nullptr;
  benchmark::Shutdown();
  CoUninitialize();
  return status;
}
