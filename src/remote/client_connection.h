// The client end of one connection to a vostel-server daemon, and the
// activation calls that open one: over a Unix socket (local server), over
// TCP with mutual TLS (remote machine), or over any connected stream.
//
// Each activation opens its own connection, which lives exactly as long as
// the proxy it produced: releasing the proxy closes the connection, and the
// daemon then releases the object.
#pragma once

#include <capnp/rpc-twoparty.h>
#include <capnp/rpc.h>
#include <kj/async-io.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "com/com.h"
#include "remote/credentials.h"
#include "remote/message_stream.h"
#include "remote/thread_loop.h"
#include "remote/wire.capnp.h"

namespace vostel::remote {

class ClientConnection {
 public:
  ClientConnection(std::shared_ptr<ThreadLoop> loop, kj::Own<kj::AsyncIoStream> stream);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  ThreadLoop& loop() { return *loop_; }
  wire::Activator::Client Activator();

 private:
  std::shared_ptr<ThreadLoop> loop_;
  kj::Own<kj::AsyncIoStream> stream_;
  BoundedMessageStream messages_;
  capnp::TwoPartyVatNetwork network_;
  capnp::RpcSystem<capnp::rpc::twoparty::VatId> rpc_;
};

// A remote machine's daemon and the files that authenticate both ends.
struct TlsTarget {
  std::string host;         // host name or IPv4 address
  uint16_t port = 0;
  std::string server_name;  // the name the server's certificate must carry; empty: host
  TlsFiles files;           // this client's certificate and key, and the CA it trusts
};

// Each creates one object of `clsid` on the daemon and hands the caller a
// proxy's IUnknown in *out (null on failure).  The whole activation
// (connecting, handshake, creation) must finish within `timeout`.
//
// Over a Unix socket: CO_E_SERVER_EXEC_FAILURE when nothing listens there;
// E_ACCESSDENIED when the process behind it runs as another user.
HRESULT ActivateOverUnixSocket(const std::string& path, REFCLSID clsid, std::chrono::milliseconds timeout,
                               IUnknown** out);
// Over TCP with TLS: HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) when the
// machine cannot be reached or the handshake fails (untrusted server
// certificate, refused client certificate, timeout); the failures of
// MakeClientTls for unusable files.
HRESULT ActivateOverTls(const TlsTarget& target, REFCLSID clsid, std::chrono::milliseconds timeout, IUnknown** out);
// Over a stream connected on the calling thread's loop.  A lost connection
// gives `transport_failure`; the daemon's own failure is passed on.
HRESULT ActivateOverStream(std::shared_ptr<ThreadLoop> loop, kj::Own<kj::AsyncIoStream> stream, REFCLSID clsid,
                           std::chrono::milliseconds timeout, HRESULT transport_failure, IUnknown** out);

// The HRESULT a proxy gives for a kj exception of its connection.
HRESULT TransportFailure(const kj::Exception& e);

}  // namespace vostel::remote
