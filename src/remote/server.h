// The serving half of the vostel-server daemon: listens on a Unix socket
// (mode 0600, clients of other users refused) and, when told to, on a TCP
// address with mutual TLS (clients without a certificate signed by the
// trusted CA are refused before any message is read); serves every accepted
// connection with an Activator, and logs connections, activations, releases
// and refusals.
#pragma once

#include <capnp/capability.h>
#include <kj/async-io.h>

#include <cstdint>
#include <memory>
#include <string>

#include "com/com.h"
#include "remote/credentials.h"
#include "remote/message_stream.h"
#include "remote/stub.h"

namespace vostel::remote {

struct ServerOptions {
  std::string socket_path;  // empty: no Unix socket
  std::string listen;       // "HOST:PORT" (port 0: any free port); empty: no TCP
  TlsFiles tls;             // required with `listen`
  ObjectFactory factory;    // creates the objects clients ask for
  LogSink log;              // receives each log line
  int max_connections = 64;
  // Connections one peer may hold at once (a local client process, or a
  // remote address), so that one peer cannot take every slot.
  int max_connections_per_peer = 16;
  // A connection that holds no object and sends nothing for this long, or
  // that stops this long inside a message, is closed.  A connection holding
  // an object may stay silent (a console between two clicks).
  kj::Duration idle_timeout = 60 * kj::SECONDS;
};

class Server {
 public:
  // Opens the listeners.  S_OK with *out set; otherwise the failure, with
  // *error saying what went wrong (never a key's content).
  static HRESULT Start(kj::AsyncIoContext& io, ServerOptions options, std::unique_ptr<Server>* out,
                       std::string* error);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The TCP port listened on (0 without TCP).
  uint16_t tcp_port() const;
  // The number of connections being served.
  int connections() const;

 private:
  struct Impl;
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Serves one connected stream with `bootstrap` (an Activator) until the peer
// goes away or breaks `limits`; everything the peer held is released then.
// Messages are read with WireReaderOptions().
kj::Promise<void> ServeConnection(kj::Own<kj::AsyncIoStream> stream, capnp::Capability::Client bootstrap,
                                  ReadLimits limits = {});

// The socket path used when none is given: $XDG_RUNTIME_DIR/vostel/server.sock,
// else /tmp/vostel-UID/server.sock.
std::string DefaultSocketPath();

// Makes sure the directory of `socket_path` exists (created with mode 0700)
// and that no other user controls it (owned by this user or root, and not
// writable by others unless sticky); false with *error otherwise.
bool PrepareSocketDirectory(const std::string& socket_path, std::string* error);

// Splits "HOST:PORT"; false when it is not of that form or the port is not 0..65535.
bool SplitHostPort(const std::string& text, std::string* host, uint16_t* port);

}  // namespace vostel::remote
