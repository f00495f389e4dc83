// vostel-server: hosts the classes of a class registry for local and remote
// activation (see docs/remote.md).
//
//   vostel-server [--registry FILE] [--socket PATH]
//                 [--listen HOST:PORT --cert FILE --key FILE --ca FILE]
//                 [--idle-timeout SECONDS] [--max-connections-per-peer N]
//   vostel-server make-certs DIR [--name NAME]
#include <malloc.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <kj/async-unix.h>

#include "activation/activation.h"
#include "com/com.h"
#include "registry/registry.h"
#include "remote/certificates.h"
#include "remote/server.h"

namespace {

constexpr const char* kUsage =
    "Usage: vostel-server [--registry FILE] [--socket PATH]\n"
    "                     [--listen HOST:PORT --cert FILE --key FILE --ca FILE]\n"
    "                     [--idle-timeout SECONDS] [--max-connections-per-peer N]\n"
    "       vostel-server make-certs DIR [--name NAME]\n";

void Log(const std::string& line) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::fprintf(stderr, "%s vostel-server: %s\n", stamp, line.c_str());
  std::fflush(stderr);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vostel-server: %s\n", message.c_str());
  return 1;
}

struct Arguments {
  std::string registry, socket, listen, cert, key, ca, idle_timeout, per_peer;
  int idle_seconds = 60;  // see docs/remote.md, "Limits"
  int max_per_peer = 16;
};

// A whole number from `min` to `max`; false for anything else.
bool ReadCount(const std::string& text, int min, int max, int* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  int value = std::stoi(text);
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

// Reads "--option value" pairs; false with *error for anything else.
bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error) {
  struct Option {
    const char* name;
    std::string Arguments::*field;
  };
  const Option options[] = {{"--registry", &Arguments::registry}, {"--socket", &Arguments::socket},
                            {"--listen", &Arguments::listen},     {"--cert", &Arguments::cert},
                            {"--key", &Arguments::key},           {"--ca", &Arguments::ca},
                            {"--idle-timeout", &Arguments::idle_timeout},
                            {"--max-connections-per-peer", &Arguments::per_peer}};
  for (size_t i = 0; i < args.size(); ++i) {
    const Option* found = nullptr;
    for (const Option& o : options)
      if (args[i] == o.name) found = &o;
    if (!found) {
      *error = "unknown argument \"" + args[i] + "\"";
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = args[i] + " needs a value";
      return false;
    }
    out->*(found->field) = args[++i];
  }
  if (!out->listen.empty() && (out->cert.empty() || out->key.empty() || out->ca.empty())) {
    *error = "--listen needs --cert, --key and --ca";
    return false;
  }
  if (!out->idle_timeout.empty() && !ReadCount(out->idle_timeout, 1, 86400, &out->idle_seconds)) {
    *error = "--idle-timeout takes seconds from 1 to 86400, not \"" + out->idle_timeout + "\"";
    return false;
  }
  if (!out->per_peer.empty() && !ReadCount(out->per_peer, 1, 64, &out->max_per_peer)) {
    *error = "--max-connections-per-peer takes a number from 1 to 64, not \"" + out->per_peer + "\"";
    return false;
  }
  return true;
}

int MakeCerts(const std::vector<std::string>& args) {
  std::string dir, name = "localhost";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--name" && i + 1 < args.size())
      name = args[++i];
    else if (dir.empty() && args[i].rfind("--", 0) != 0)
      dir = args[i];
    else
      return Fail(std::string("unexpected argument \"") + args[i] + "\"\n" + kUsage);
  }
  if (dir.empty()) return Fail(std::string("make-certs needs a directory\n") + kUsage);
  std::string error;
  if (FAILED(vostel::remote::MakeTestCertificates(dir, name, &error))) return Fail(error);
  std::printf("Wrote ca.pem, server.pem, server.key, client.pem and client.key for \"%s\" into %s\n", name.c_str(),
              dir.c_str());
  return 0;
}

// The registry the daemon serves from, read once at start so that a file
// that does not parse stops it with the file and line.  Also finds the
// socket registered for the hosted classes.
bool CheckRegistry(const std::string& registry_file, std::string* registered_socket, std::string* error) {
  std::vector<std::string> files = registry_file.empty() ? com::RegistryFilesToRead() : std::vector{registry_file};
  for (const std::string& file : files) {
    com::ClassRegistry registry;
    if (FAILED(com::LoadRegistryFile(file, &registry, error))) return false;
    for (const com::ClassRegistration& entry : registry.entries())
      if (registered_socket->empty() && !entry.inproc_server.empty() && !entry.local_server.empty())
        *registered_socket = entry.local_server;
  }
  return true;
}

// Owns the thread's component layer for the daemon's lifetime.
class ComScope {
 public:
  ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComScope() { CoUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};

int Serve(const Arguments& args) {
  std::string registered_socket, error;
  if (!CheckRegistry(args.registry, &registered_socket, &error)) return Fail(error);
  vostel::remote::ServerOptions options;
  options.socket_path = !args.socket.empty()            ? args.socket
                        : !registered_socket.empty() ? registered_socket
                                                     : vostel::remote::DefaultSocketPath();
  if (!vostel::remote::PrepareSocketDirectory(options.socket_path, &error)) return Fail(error);
  options.listen = args.listen;
  options.tls = {args.cert, args.key, args.ca};
  options.log = Log;
  options.idle_timeout = args.idle_seconds * kj::SECONDS;
  options.max_connections_per_peer = args.max_per_peer;
  options.factory = [](REFCLSID clsid, IUnknown** object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(object));
  };

  kj::UnixEventPort::captureSignal(SIGTERM);
  kj::UnixEventPort::captureSignal(SIGINT);
  auto io = kj::setupAsyncIo();
  ComScope com_scope;
  com::ActivationOptions activation;
  activation.registry_file = args.registry;
  com::SetActivationOptions(std::move(activation));

  std::unique_ptr<vostel::remote::Server> server;
  if (FAILED(vostel::remote::Server::Start(io, std::move(options), &server, &error))) return Fail(error);
  Log("listening on unix:" + (args.socket.empty() ? (registered_socket.empty() ? vostel::remote::DefaultSocketPath()
                                                                                : registered_socket)
                                                   : args.socket));
  if (!args.listen.empty()) {
    std::string host;
    uint16_t port = 0;
    vostel::remote::SplitHostPort(args.listen, &host, &port);
    Log("listening on tls:" + host + ":" + std::to_string(server->tcp_port()));
  }
  io.unixEventPort.onSignal(SIGTERM).exclusiveJoin(io.unixEventPort.onSignal(SIGINT)).wait(io.waitScope);
  Log("stopping");
  server.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A large answer (a million-row list is about 140 MB on the wire) allocates
  // and frees big blocks on every call.  Keeping freed memory in the heap,
  // rather than handing it back to the system, spares the page faults of
  // touching fresh memory each time, at the price of holding the peak size.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "make-certs") return MakeCerts({args.begin() + 1, args.end()});
  Arguments parsed;
  std::string error;
  if (!ParseArguments(args, &parsed, &error)) return Fail(error + "\n" + kUsage);
  return Serve(parsed);
}
