/*
 * Runs the daemon's listeners and serves each accepted connection with a Cap'n Proto RPC system
 * whose bootstrap is an Activator. Start opens the TCP listener and its TLS setup first, then the
 * Unix socket, and only after both succeed starts one accept loop per listener on the Impl's
 * TaskSet. Each loop re-arms itself after every accept, and after a short delay when accepting
 * fails. A peer is served only if it passes its listener's check (same user on the Unix socket, a
 * client certificate on TCP) and the total and per-peer limits. Serve counts the connection until
 * its promise ends.
 */
#include "remote/server.h"

#include <capnp/rpc-twoparty.h>
#include <capnp/rpc.h>
#include <kj/compat/tls.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "remote/marshal.h"
#include "remote/socket_stream.h"

namespace vostel::remote {
namespace {

// Passed to MakeServerTls.
constexpr auto kHandshakeTimeout = 10 * kj::SECONDS;
// Pause before re-arming an accept loop after a failed accept, so that a failure that repeats does
// not spin the event loop.
constexpr auto kAcceptRetryDelay = 200 * kj::MILLISECONDS;

// One client's connection and the RPC system serving it.
struct ServedConnection {
  // Members are built in declaration order and each one refers to the one before it: messages
  // reads *stream, network uses messages, rpc runs on network. Reverse destruction tears down the
  // RPC system first.
  ServedConnection(kj::Own<kj::AsyncIoStream> s, capnp::Capability::Client bootstrap, ReadLimits limits)
      : stream(kj::mv(s)),
        messages(*stream, std::move(limits)),
        network(messages, capnp::rpc::twoparty::Side::SERVER, WireReaderOptions()),
        rpc(capnp::makeRpcServer(network, kj::mv(bootstrap))) {}
  kj::Own<kj::AsyncIoStream> stream;
  BoundedMessageStream messages;
  capnp::TwoPartyVatNetwork network;
  capnp::RpcSystem<capnp::rpc::twoparty::VatId> rpc;
};

// Creates the listening Unix socket at `path`, mode 0600.  A stale socket
// file (nothing answers on it) is replaced; a live one or any other file is
// an error.
int ListenUnix(const std::string& path, std::string* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zero-initialized, so keeping the path shorter than sun_path leaves at least
  // one zero byte after it as the terminator.
  if (path.size() >= sizeof(address.sun_path)) {
    *error = "The socket path " + path + " is too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  struct stat st;
  // lstat does not follow a symlink, so a symlink at the path counts as "not a socket" and is
  // refused.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = path + " exists and is not a socket";
      return -1;
    }
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only a socket that accepts a connection counts as live. A refused connect means no process
    // listens there, so the file is stale and is unlinked before bind.
    bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      *error = "Another server already listens on " + path;
      return -1;
    }
    ::unlink(path.c_str());
  }
  // Non-blocking and close-on-exec here because Start wraps the descriptor with ALREADY_NONBLOCK
  // and ALREADY_CLOEXEC.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::string("Cannot create a socket: ") + std::strerror(errno);
    return -1;
  }
  // The socket file is created with no access for group and others.
  mode_t old_mask = ::umask(0177);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Saved at once so that the umask and chmod calls cannot replace bind's reason before it is
  // reported.
  int err = errno;
  ::umask(old_mask);
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
    // bind succeeded, so the failure came from chmod or listen, and errno holds that call's
    // reason.
    if (rc == 0) err = errno;
    ::close(fd);
    *error = "Cannot listen on " + path + ": " + std::strerror(err);
    return -1;
  }
  return fd;
}

// The host part of "HOST:PORT" (a remote peer's address), which the
// per-peer limit counts by.
std::string HostOf(const std::string& address) {
  size_t colon = address.rfind(':');
  return colon == std::string::npos ? address : address.substr(0, colon);
}

}  // namespace

kj::Promise<void> ServeConnection(kj::Own<kj::AsyncIoStream> stream, capnp::Capability::Client bootstrap,
                                  ReadLimits limits) {
  // Heap-allocated and attached to its own disconnect promise, so the RPC system lives exactly as
  // long as that promise. Dropping the promise, or a disconnect, destroys it and everything the
  // peer held.
  auto served = kj::heap<ServedConnection>(kj::mv(stream), kj::mv(bootstrap), std::move(limits));
  auto done = served->network.onDisconnect();
  return done.attach(kj::mv(served));
}

std::string DefaultSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Used only when the variable holds an absolute path. Otherwise, for effective uid 1000, the
  // result is /tmp/vostel-1000/server.sock.
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/vostel/server.sock";
  return "/tmp/vostel-" + std::to_string(::geteuid()) + "/server.sock";
}

bool PrepareSocketDirectory(const std::string& socket_path, std::string* error) {
  size_t slash = socket_path.rfind('/');
  // A bare file name, or one directly under "/", has no directory to prepare.
  if (slash == std::string::npos || slash == 0) return true;
  std::string dir = socket_path.substr(0, slash);
  // Only the last component is created. An existing entry is accepted here and checked next.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "Cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // lstat, so a symlink standing where the directory should be is refused as not a directory.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = dir + " is not a directory";
    return false;
  }
  // A directory that another user controls could let them put a socket of
  // their own in place of ours: it must be ours or root's, and not writable
  // by others unless sticky (like /tmp).
  if ((st.st_uid != ::geteuid() && st.st_uid != 0) ||
      ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))) {
    *error = dir + " is open to other users";
    return false;
  }
  return true;
}

bool SplitHostPort(const std::string& text, std::string* host, uint16_t* port) {
  size_t colon = text.rfind(':');
  // Rejects a missing colon, an empty host (":80") and an empty port ("host:").
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string digits = text.substr(colon + 1);
  // At most five digits keeps stoul far from overflow. "8x" fails the digit test, and "65536"
  // passes it but fails the range check below.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long value = std::stoul(digits);
  if (value > 65535) return false;
  *host = text.substr(0, colon);
  // Strips IPv6 brackets: "[::1]:0" gives host "::1" and port 0, and port 0 lets the system
  // choose.
  if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
  *port = static_cast<uint16_t>(value);
  return true;
}

struct Server::Impl final : private kj::TaskSet::ErrorHandler {
  // The Impl is its own TaskSet error handler, so a failed connection task is only logged.
  Impl(kj::AsyncIoContext& io_context, ServerOptions opts) : io(io_context), options(std::move(opts)), tasks(*this) {}

  ~Impl() {
    // Unlinks only when this server opened the socket. A Start that failed before that, such as a
    // second server refused on a live path, leaves the other server's socket file in place.
    if (!options.socket_path.empty() && unix_listener) ::unlink(options.socket_path.c_str());
  }

  void Log(const std::string& line) {
    if (options.log) options.log(line);
  }

  void taskFailed(kj::Exception&& exception) override {
    Log(std::string("connection task failed: ") + exception.getDescription().cStr());
  }

  // `peer` names the client in the log; `key` is what its per-peer limit
  // counts by (a local process, a remote address).
  bool AtCapacity(const std::string& peer, const std::string& key) {
    // The total limit is checked before the per-peer one, and both compare counts already held,
    // not counting this connection.
    if (connections >= options.max_connections) {
      Log("refused " + peer + ": too many connections");
      return true;
    }
    auto held = per_peer.find(key);
    if (held != per_peer.end() && held->second >= options.max_connections_per_peer) {
      Log("refused " + peer + ": too many connections from " + key);
      return true;
    }
    return false;
  }

  // The counts rise before serving starts and fall in the deferred action, which runs when the
  // task ends or is cancelled. A connection that fails or is dropped still frees its slots.
  void Serve(kj::Own<kj::AsyncIoStream> stream, const std::string& peer, const std::string& key) {
    Log("connection from " + peer);
    ++connections;
    ++per_peer[key];
    auto closed = kj::defer([this, peer, key]() {
      --connections;
      // Keys that reach zero are erased, so the map holds only peers with open connections.
      if (--per_peer[key] == 0) per_peer.erase(key);
      Log("connection closed: " + peer);
    });
    // Shared with this connection's activator and read by may_idle. The connection may stay silent
    // past the idle timeout only while the counter is above zero.
    auto live = std::make_shared<int>(0);
    ReadLimits limits;
    limits.timer = &io.provider->getTimer();
    limits.stall_timeout = options.idle_timeout;
    // The stall timeout and the idle timeout both take the one configured value.
    limits.idle_timeout = options.idle_timeout;
    limits.may_idle = [live]() { return *live > 0; };
    tasks.add(ServeConnection(kj::mv(stream), MakeActivator(options.factory, peer, options.log, live), std::move(limits))
                  .attach(kj::mv(closed)));
  }

  kj::Promise<void> AcceptUnix() {
    return unix_listener->accept().then(
        [this](kj::Own<kj::AsyncIoStream>&& accepted) {
          // AdoptSocket is applied right after accept, before the peer's credentials are read.
          kj::Own<kj::AsyncIoStream> stream = AdoptSocket(io.unixEventPort, kj::mv(accepted));
          ucred peer{};
          uint length = sizeof peer;
          // Falls back to one shared key if the credentials cannot be read. Such a peer is refused
          // anyway.
          std::string who = "local client", key = who;
          try {
            stream->getsockopt(SOL_SOCKET, SO_PEERCRED, &peer, &length);
            who = "local pid " + std::to_string(peer.pid) + " uid " + std::to_string(peer.uid);
            // The per-peer key is the process id, so separate processes of the same user count
            // separately.
            key = "local pid " + std::to_string(peer.pid);
          } catch (const kj::Exception&) {
            // Forces the uid test below to refuse a peer whose credentials are unknown.
            peer.uid = static_cast<uid_t>(-1);
          }
          // A refused stream goes out of scope at the end of the lambda, which closes it.
          if (peer.uid != ::geteuid()) {
            Log("refused " + who + ": another user");
          } else if (!AtCapacity(who, key)) {
            Serve(kj::mv(stream), who, key);
          }
          // Returning the next accept keeps one pending accept at all times.
          return AcceptUnix();
        },
        [this](kj::Exception&& e) {
          Log(std::string("accepting on the Unix socket failed: ") + e.getDescription().cStr());
          return io.provider->getTimer().afterDelay(kAcceptRetryDelay).then([this]() { return AcceptUnix(); });
        });
  }

  kj::Promise<void> AcceptTcp() {
    return tcp_listener->acceptAuthenticated().then(
        [this](kj::AuthenticatedStream&& accepted) {
          // The full "HOST:PORT" names the peer in the log. Limits count by the host alone, so
          // many ports from one host share one budget.
          std::string address = accepted.peerIdentity->toString().cStr();
          std::string key = HostOf(address);
          // Checked before the handshake so that a peer over its limit costs no TLS work.
          if (!AtCapacity(address, key)) {
            accepted.stream = AdoptSocket(io.unixEventPort, kj::mv(accepted.stream));
            // The handshake runs as its own task, so a slow or silent client does not hold up the
            // accept loop.
            tasks.add(tls.context->wrapServer(kj::mv(accepted))
                          .then(
                              [this, address, key](kj::AuthenticatedStream&& secure) {
                                auto& identity = kj::downcast<kj::TlsPeerIdentity>(*secure.peerIdentity);
                                // The TLS context may complete a handshake with a client that sent
                                // no certificate, so its absence is refused here.
                                if (!identity.hasCertificate()) {
                                  Log("refused " + address + ": no client certificate");
                                  return;
                                }
                                std::string who = address + " (certificate " + identity.getCommonName().cStr() + ")";
                                // The handshake took time: the slots may have gone meanwhile.
                                if (!AtCapacity(who, key)) Serve(kj::mv(secure.stream), who, key);
                              },
                              [this, address](kj::Exception&& e) {
                                Log("refused " + address + ": TLS handshake failed: " + e.getDescription().cStr());
                              }));
          }
          return AcceptTcp();
        },
        [this](kj::Exception&& e) {
          Log(std::string("accepting on TCP failed: ") + e.getDescription().cStr());
          return io.provider->getTimer().afterDelay(kAcceptRetryDelay).then([this]() { return AcceptTcp(); });
        });
  }

  kj::AsyncIoContext& io;
  ServerOptions options;
  TlsSetup tls;
  kj::Own<kj::ConnectionReceiver> unix_listener;
  kj::Own<kj::ConnectionReceiver> tcp_listener;
  // Connections being served, across both listeners.
  int connections = 0;
  std::map<std::string, int> per_peer;  // connections served per peer key
  // Declared last, so it is destroyed first. Cancelling the connection tasks runs their deferred
  // actions while connections, per_peer and options still exist.
  kj::TaskSet tasks;
};

HRESULT Server::Start(kj::AsyncIoContext& io, ServerOptions options, std::unique_ptr<Server>* out,
                      std::string* error) {
  // With neither listener there would be nothing to accept.
  if (options.socket_path.empty() && options.listen.empty()) {
    *error = "Nothing to listen on: give a socket path or a TCP address";
    return E_INVALIDARG;
  }
  auto impl = std::make_unique<Impl>(io, std::move(options));
  // Refers to the options after they were moved into the Impl.
  ServerOptions& opts = impl->options;

  if (!opts.listen.empty()) {
    std::string host;
    uint16_t port = 0;
    if (!SplitHostPort(opts.listen, &host, &port)) {
      *error = "The TCP address must be HOST:PORT, not \"" + opts.listen + "\"";
      return E_INVALIDARG;
    }
    // TLS is set up only when TCP is requested. A bad certificate set fails Start before any port
    // or socket is opened.
    HRESULT hr = MakeServerTls(opts.tls, io.provider->getTimer(), kHandshakeTimeout, &impl->tls, error);
    if (FAILED(hr)) return hr;
    try {
      // Blocks Start on the loop until the address resolves. A listen failure is returned as an
      // error, not thrown.
      auto address = io.provider->getNetwork().parseAddress(host, port).wait(io.waitScope);
      impl->tcp_listener = address->listen();
    } catch (const kj::Exception& e) {
      *error = "Cannot listen on " + opts.listen + ": " + e.getDescription().cStr();
      return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
  }
  if (!opts.socket_path.empty()) {
    int fd = ListenUnix(opts.socket_path, error);
    // ListenUnix has written the reason into *error.
    if (fd < 0) return E_ACCESSDENIED;
    impl->unix_listener = io.lowLevelProvider->wrapListenSocketFd(
        fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP | kj::LowLevelAsyncIoProvider::ALREADY_CLOEXEC |
                kj::LowLevelAsyncIoProvider::ALREADY_NONBLOCK);
  }
  // Taken before impl is moved into the Server. The Impl stays at the same heap address, so the
  // accept loops' captured this pointers stay valid.
  Impl* self = impl.get();
  // The accept loops start only here, once every listener has opened, so a Start that fails leaves
  // no tasks running.
  if (self->unix_listener) self->tasks.add(self->AcceptUnix());
  if (self->tcp_listener) self->tasks.add(self->AcceptTcp());
  out->reset(new Server(std::move(impl)));
  return S_OK;
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() = default;

// With a listen address of port 0 this is the port the system chose.
uint16_t Server::tcp_port() const { return impl_->tcp_listener ? impl_->tcp_listener->getPort() : 0; }

int Server::connections() const { return impl_->connections; }

}  // namespace vostel::remote
