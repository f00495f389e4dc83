#include "remote/client_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "remote/marshal.h"
#include "remote/proxy.h"
#include "remote/socket_stream.h"

namespace vostel::remote {
namespace {

const HRESULT kServerUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

kj::Duration ToKj(std::chrono::milliseconds ms) { return ms.count() * kj::MILLISECONDS; }

// Connects to the Unix socket at `path` and checks that the process behind
// it runs as this user.  Returns the descriptor, or -1 with *hr set.
int ConnectUnix(const std::string& path, HRESULT* hr) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    *hr = E_INVALIDARG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *hr = E_OUTOFMEMORY;
    return -1;
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    ::close(fd);
    *hr = err == EACCES || err == EPERM ? E_ACCESSDENIED : CO_E_SERVER_EXEC_FAILURE;
    return -1;
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
    ::close(fd);
    *hr = E_ACCESSDENIED;
    return -1;
  }
  return fd;
}

// The answer of one activation: the created object's reference or the failure.
struct Created {
  HRESULT hr = S_OK;
  kj::Maybe<wire::Object::Client> object;
  bool vostel = false;
};

kj::Promise<Created> RequestObject(ClientConnection& connection, REFCLSID clsid) {
  auto request = connection.Activator().createRequest();
  request.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&clsid), sizeof(CLSID)));
  return request.send().then([](capnp::Response<wire::Activator::CreateResults>&& response) {
    Created created;
    created.hr = response.getHr();
    if (SUCCEEDED(created.hr)) {
      created.object = response.getObject();
      created.vostel = response.getVostel();
    }
    return created;
  });
}

// Runs `connecting` (which yields a connected stream) and the creation on
// it, all within `timeout`; any transport failure gives `transport_failure`.
HRESULT Activate(std::shared_ptr<ThreadLoop> loop, kj::Promise<kj::Own<kj::AsyncIoStream>> connecting, REFCLSID clsid,
                 std::chrono::milliseconds timeout, HRESULT transport_failure, IUnknown** out) {
  *out = nullptr;
  std::shared_ptr<ClientConnection> connection;
  try {
    auto activation = connecting.then([&](kj::Own<kj::AsyncIoStream>&& stream) {
      connection = std::make_shared<ClientConnection>(loop, kj::mv(stream));
      return RequestObject(*connection, clsid);
    });
    Created created = loop->timer().timeoutAfter(ToKj(timeout), kj::mv(activation)).wait(loop->waitScope());
    if (FAILED(created.hr)) return created.hr;
    KJ_IF_MAYBE(object, created.object) {
      *out = MakeProxy(std::move(connection), kj::mv(*object), created.vostel).Detach();
      return S_OK;
    }
    return E_UNEXPECTED;
  } catch (const kj::Exception&) {
    return transport_failure;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

ClientConnection::ClientConnection(std::shared_ptr<ThreadLoop> loop, kj::Own<kj::AsyncIoStream> stream)
    : loop_(std::move(loop)),
      stream_(kj::mv(stream)),
      // No timeouts here: the daemon may take as long as a call needs.
      messages_(*stream_, ReadLimits{}),
      network_(messages_, capnp::rpc::twoparty::Side::CLIENT, WireReaderOptions()),
      rpc_(capnp::makeRpcClient(network_)) {}

ClientConnection::~ClientConnection() = default;

wire::Activator::Client ClientConnection::Activator() {
  capnp::word scratch[4]{};
  capnp::MallocMessageBuilder message(scratch);
  auto vat = message.getRoot<capnp::rpc::twoparty::VatId>();
  vat.setSide(capnp::rpc::twoparty::Side::SERVER);
  return rpc_.bootstrap(vat).castAs<wire::Activator>();
}

HRESULT TransportFailure(const kj::Exception&) {
  // Whatever broke (the peer went away, the stream failed, the peer sent
  // something unreadable and the connection was closed), this connection
  // carries nothing more.
  return RPC_E_DISCONNECTED;
}

HRESULT ActivateOverUnixSocket(const std::string& path, REFCLSID clsid, std::chrono::milliseconds timeout,
                               IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = S_OK;
  int fd = ConnectUnix(path, &hr);
  if (fd < 0) return hr;
  std::shared_ptr<ThreadLoop> loop;
  kj::Own<kj::AsyncIoStream> stream;
  try {
    loop = ThreadLoop::ForThisThread();
  } catch (const kj::Exception&) {
    ::close(fd);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  try {
    stream = kj::heap<SocketStream>(loop->eventPort(), kj::AutoCloseFd(fd));
  } catch (const kj::Exception&) {
    return CO_E_SERVER_EXEC_FAILURE;
  }
  return Activate(loop, kj::Promise<kj::Own<kj::AsyncIoStream>>(kj::mv(stream)), clsid, timeout,
                  CO_E_SERVER_EXEC_FAILURE, out);
}

HRESULT ActivateOverTls(const TlsTarget& target, REFCLSID clsid, std::chrono::milliseconds timeout, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::string error;
  auto tls = std::make_shared<TlsSetup>();
  HRESULT hr = MakeClientTls(target.files, tls.get(), &error);
  if (FAILED(hr)) return hr;
  std::shared_ptr<ThreadLoop> loop;
  try {
    loop = ThreadLoop::ForThisThread();
  } catch (const kj::Exception&) {
    return kServerUnavailable;
  }
  std::string expected_name = target.server_name.empty() ? target.host : target.server_name;
  auto connecting = kj::evalNow([&]() {
    return loop->provider()
        .getNetwork()
        .parseAddress(target.host, target.port)
        .then([](kj::Own<kj::NetworkAddress>&& address) { return address->connect(); })
        .then([tls, expected_name, loop](kj::Own<kj::AsyncIoStream>&& connected) {
          kj::Own<kj::AsyncIoStream> stream = AdoptSocket(loop->eventPort(), kj::mv(connected));
          // Dead peers are noticed even while a call waits for its answer.
          // (probes after 30 s of silence, every 10 s, 3 lost probes end it).
          const int on = 1, idle = 30, interval = 10, probes = 3;
          try {
            stream->setsockopt(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
            stream->setsockopt(IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            stream->setsockopt(IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
            stream->setsockopt(IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
          } catch (const kj::Exception&) {
            // Not a TCP socket: nothing to tune.
          }
          return tls->context->wrapClient(kj::mv(stream), expected_name);
        })
        .then([tls](kj::Own<kj::AsyncIoStream>&& stream) {
          // The TLS stream refers to the context; they go together.
          return kj::Own<kj::AsyncIoStream>(stream.attach(kj::heap<std::shared_ptr<TlsSetup>>(tls)));
        });
  });
  return Activate(loop, kj::mv(connecting), clsid, timeout, kServerUnavailable, out);
}

HRESULT ActivateOverStream(std::shared_ptr<ThreadLoop> loop, kj::Own<kj::AsyncIoStream> stream, REFCLSID clsid,
                           std::chrono::milliseconds timeout, HRESULT transport_failure, IUnknown** out) {
  if (!out) return E_POINTER;
  return Activate(std::move(loop), kj::Promise<kj::Own<kj::AsyncIoStream>>(kj::mv(stream)), clsid, timeout,
                  transport_failure, out);
}

}  // namespace vostel::remote
