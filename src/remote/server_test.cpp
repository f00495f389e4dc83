// The daemon's serving side in this process, on loopback: mutual TLS with
// the certificates of make-certs, and every refusal, plus the Unix socket.
#include "remote/server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <capnp/any.h>
#include <capnp/rpc-twoparty.h>
#include <sys/wait.h>

#include <csignal>

#include "remote/certificates.h"
#include "remote/client_connection.h"
#include "remote/marshal.h"
#include "vostel/VostelServer_TLB.h"
#include "vostel/call_frame.h"
#include "vostel/operations.h"

namespace vostel::remote {
namespace {

// The code the client-side activation functions are expected to return when the server cannot be
// reached or refuses the peer.
const HRESULT kUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
const CLSID kEcho = com::MakeGuid("{22222222-2222-3333-4444-555555555555}");

// Answers SetLunaLucru with the sum of its two LONGs (40 + 2 = 42) and every other operation with
// S_OK and no outs set.
class CountingObject final : public FrameObject {
 protected:
  HRESULT HandleCall(CallFrame& frame) override {
    if (frame.op().name == "SetLunaLucru") frame.SetLong(2, frame.Long(0) + frame.Long(1));
    return S_OK;
  }
};

HRESULT Factory(REFCLSID clsid, IUnknown** out) {
  // Only kEcho is served. Any other class gets REGDB_E_CLASSNOTREG, which the client should see
  // unchanged.
  if (!IsEqualCLSID(clsid, kEcho)) return REGDB_E_CLASSNOTREG;
  *out = static_cast<IUnknown*>(new CountingObject());
  return S_OK;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the process id and the test, so concurrent runs and successive
    // tests never share certificates or a socket.
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-server-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::string error;
    ASSERT_EQ(MakeTestCertificates(Path("certs"), "localhost", &error), S_OK) << error;
    // A second, independent CA set for the same host name, used to build certificates the server
    // or the client must not trust.
    ASSERT_EQ(MakeTestCertificates(Path("other"), "localhost", &error), S_OK) << error;

    loop_ = ThreadLoop::ForThisThread();
    ServerOptions options;
    options.socket_path = Path("server.sock");
    // Port 0 lets the system pick a free port. tcp_port then reports it, and the assertion below
    // proves TCP is up.
    options.listen = "127.0.0.1:0";
    options.tls = {Path("certs/server.pem"), Path("certs/server.key"), Path("certs/ca.pem")};
    options.factory = Factory;
    options.log = [this](const std::string& line) { log_.push_back(line); };
    // Virtual so a subclass can change the timeout before Start reads it.
    options.idle_timeout = IdleTimeout();
    ASSERT_EQ(Server::Start(loop_->io(), std::move(options), &server_, &error), S_OK) << error;
    ASSERT_NE(server_->tcp_port(), 0);
  }
  // One second lets the idle-close test finish quickly.
  virtual kj::Duration IdleTimeout() const { return 1 * kj::SECONDS; }

  void TearDown() override {
    // The server is destroyed first, so it unlinks its socket before the directory is removed.
    server_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The client certificate and key come from the named set, but the CA always comes from "certs".
  // With "other", the client still trusts this server while presenting a certificate this server's
  // CA did not sign.
  TlsTarget Target(const std::string& set = "certs") const {
    TlsTarget target;
    target.host = "127.0.0.1";
    target.port = server_->tcp_port();
    target.server_name = "localhost";
    target.files = {Path(set + "/client.pem"), Path(set + "/client.key"), Path("certs/ca.pem")};
    return target;
  }

  bool Logged(const std::string& fragment) const {
    for (const std::string& line : log_)
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }

  void Settle() {
    // A fixed number of polls, enough for queued releases and closes to pass through several loop
    // turns.
    for (int i = 0; i < 50; ++i) loop_->waitScope().poll();
  }

  // Connects over TCP and hands the plain stream to `use`.
  HRESULT OverPlainTcp(const std::function<HRESULT(kj::Own<kj::AsyncIoStream>)>& use) {
    auto address = loop_->provider().getNetwork().parseAddress("127.0.0.1", server_->tcp_port()).wait(loop_->waitScope());
    // The raw, unencrypted connection, so a test can speak TLS itself or not at all.
    return use(address->connect().wait(loop_->waitScope()));
  }

  // Runs the loop until `done` holds or ten seconds have passed.
  void RunUntil(const std::function<bool()>& done) {
    // At most 200 waits of 50 ms each, ten seconds in all. The loop keeps running meanwhile, so
    // the server can act.
    for (int i = 0; i < 200 && !done(); ++i)
      loop_->provider().getTimer().afterDelay(50 * kj::MILLISECONDS).wait(loop_->waitScope());
  }

  size_t LoggedCount(const std::string& fragment) const {
    size_t n = 0;
    // Each line counts once, however often the fragment appears in it.
    for (const std::string& line : log_) n += line.find(fragment) != std::string::npos;
    return n;
  }

  std::filesystem::path dir_;
  std::shared_ptr<ThreadLoop> loop_;
  std::unique_ptr<Server> server_;
  std::vector<std::string> log_;
};

TEST_F(ServerTest, AClientWithACertificateTheServerTrustsIsServed) {
  com::ComPtr<IUnknown> unknown;
  // Activates over mutual TLS with certificates from the same CA as the server.
  ASSERT_EQ(ActivateOverTls(Target(), kEcho, std::chrono::seconds(20), unknown.Put()), S_OK);
  com::ComPtr<IVostelObject> object;
  ASSERT_EQ(unknown.As(&object, IID_IVostelObject), S_OK);
  LONG sum = 0;
  ASSERT_EQ(object->SetLunaLucru(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  EXPECT_TRUE(Logged("activated {22222222-2222-3333-4444-555555555555} for 127.0.0.1"));
  EXPECT_TRUE(Logged("certificate vostel-client"));
  // Both references must go before the proxy is released. Settle then lets the release reach the
  // server and the connection close.
  object.Reset();
  unknown.Reset();
  Settle();
  EXPECT_TRUE(Logged("released {22222222-2222-3333-4444-555555555555}"));
  EXPECT_EQ(server_->connections(), 0);
}

TEST_F(ServerTest, TheServersOwnFailureReachesTheClient) {
  com::ComPtr<IUnknown> unknown;
  // No class is registered under this id, so the server's own code must come back.
  EXPECT_EQ(ActivateOverTls(Target(), com::MakeGuid("{00000000-0000-0000-0000-000000000001}"),
                            std::chrono::seconds(20), unknown.Put()),
            REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(Logged("failed: Class not registered"));
}

TEST_F(ServerTest, AClientWithoutACertificateIsRefused) {
  std::string ca_pem, error;
  ASSERT_EQ(ReadTextFile(Path("certs/ca.pem"), &ca_pem, &error), S_OK);
  // The client trusts the right CA but has no certificate of its own to present.
  kj::TlsCertificate trusted{kj::StringPtr(ca_pem.c_str())};
  kj::TlsContext::Options options;
  options.useSystemTrustStore = false;
  options.trustedCertificates = kj::arrayPtr(&trusted, 1);
  kj::TlsContext tls(kj::mv(options));
  HRESULT hr = OverPlainTcp([&](kj::Own<kj::AsyncIoStream> plain) -> HRESULT {
    kj::Own<kj::AsyncIoStream> secure;
    try {
      secure = tls.wrapClient(kj::mv(plain), "localhost").wait(loop_->waitScope());
    } catch (const kj::Exception&) {
      // Whichever side ends the exchange, the client must end up with kUnavailable: either the
      // handshake fails here, or the server refuses after it and the activation fails.
      return kUnavailable;  // refused during the handshake
    }
    com::ComPtr<IUnknown> unknown;
    return ActivateOverStream(loop_, kj::mv(secure), kEcho, std::chrono::seconds(20), kUnavailable, unknown.Put());
  });
  EXPECT_EQ(hr, kUnavailable);
  Settle();
  // The server logs "refused" followed by the address, whether the handshake failed or no
  // certificate was presented.
  EXPECT_TRUE(Logged("refused 127.0.0.1"));
  EXPECT_FALSE(Logged("activated"));
}

TEST_F(ServerTest, AClientCertificateFromAnotherCaIsRefused) {
  TlsTarget target = Target("other");  // trusts our CA for the server, but its own certificate is foreign
  com::ComPtr<IUnknown> unknown;
  EXPECT_EQ(ActivateOverTls(target, kEcho, std::chrono::seconds(20), unknown.Put()), kUnavailable);
  Settle();
  EXPECT_TRUE(Logged("refused 127.0.0.1"));
  EXPECT_FALSE(Logged("activated"));
}

TEST_F(ServerTest, AServerCertificateFromAnotherCaIsRefusedByTheClient) {
  TlsTarget target = Target();
  // The client now trusts only the other CA, so the server's real certificate fails verification
  // on the client side.
  target.files.ca = Path("other/ca.pem");
  com::ComPtr<IUnknown> unknown;
  EXPECT_EQ(ActivateOverTls(target, kEcho, std::chrono::seconds(20), unknown.Put()), kUnavailable);
  EXPECT_FALSE(Logged("activated"));
}

TEST_F(ServerTest, AServerCertificateForAnotherNameIsRefusedByTheClient) {
  TlsTarget target = Target();
  // The client checks the server's certificate against this name, which the certificate does not
  // carry.
  target.server_name = "vostel.example";
  com::ComPtr<IUnknown> unknown;
  EXPECT_EQ(ActivateOverTls(target, kEcho, std::chrono::seconds(20), unknown.Put()), kUnavailable);
  EXPECT_FALSE(Logged("activated"));
}

TEST_F(ServerTest, APlaintextClientIsRefused) {
  // No TLS at all: the server treats the first bytes as a failed handshake.
  HRESULT hr = OverPlainTcp([&](kj::Own<kj::AsyncIoStream> plain) {
    com::ComPtr<IUnknown> unknown;
    return ActivateOverStream(loop_, kj::mv(plain), kEcho, std::chrono::seconds(20), kUnavailable, unknown.Put());
  });
  EXPECT_EQ(hr, kUnavailable);
  Settle();
  EXPECT_TRUE(Logged("TLS handshake failed"));
  EXPECT_FALSE(Logged("activated"));
}

TEST_F(ServerTest, NothingListeningGivesServerUnavailable) {
  // Built before the reset, because the port is read from the running server.
  TlsTarget target = Target();
  server_.reset();  // closes the port
  com::ComPtr<IUnknown> unknown;
  EXPECT_EQ(ActivateOverTls(target, kEcho, std::chrono::seconds(20), unknown.Put()), kUnavailable);
  EXPECT_EQ(com::SystemErrorText(kUnavailable), "The RPC server is unavailable.");
}

TEST_F(ServerTest, TheUnixSocketIsPrivateAndServesLocalClients) {
  struct stat st;
  ASSERT_EQ(::stat(Path("server.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The file is checked after Start created it through the umask and chmod, so mode 0600 is what
  // clients see.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(ActivateOverUnixSocket(Path("server.sock"), kEcho, std::chrono::seconds(20), unknown.Put()), S_OK);
  // This process is the client, so its own pid appears in the peer's description.
  EXPECT_TRUE(Logged("connection from local pid " + std::to_string(::getpid())));
}

TEST_F(ServerTest, ASecondServerOnALiveSocketIsRefused) {
  ServerOptions options;
  options.socket_path = Path("server.sock");
  options.factory = Factory;
  std::unique_ptr<Server> second;
  std::string error;
  // The first server still answers on the path, so Start reports a live socket and does not
  // replace it.
  EXPECT_TRUE(FAILED(Server::Start(loop_->io(), std::move(options), &second, &error)));
  EXPECT_NE(error.find("already listens"), std::string::npos) << error;
}

// Writes raw bytes to the Unix socket the way a broken or hostile peer would.
void SendRaw(const std::string& path, const std::string& bytes) {
  // Plain syscalls bypass every client-side check, so the bytes reach the server as written.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST_F(ServerTest, MalformedBytesCloseThatConnectionAndTheServerGoesOn) {
  const std::string kGarbage[] = {
      std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n"),
      // A segment table claiming a 2 GiB message: refused before any allocation.
      std::string("\x00\x00\x00\x00\xff\xff\xff\x0f", 8) + std::string(64, 'x'),
      // A segment table claiming 512 segments.
      std::string("\xff\x01\x00\x00", 4) + std::string(16, '\0'),
      // A well-sized message whose root pointer points far outside it.
      std::string("\x00\x00\x00\x00\x02\x00\x00\x00", 8) + std::string("\xfc\xff\xff\x7f\x01\x00\x01\x00", 8) +
          std::string(8, '\0'),
  };
  // Each payload goes over its own connection, and Settle lets the server read it and drop that
  // connection before the next one.
  for (const std::string& garbage : kGarbage) {
    SendRaw(Path("server.sock"), garbage);
    Settle();
  }
  // Every malformed connection was closed, and a normal activation must still succeed afterwards.
  EXPECT_EQ(server_->connections(), 0);
  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(ActivateOverUnixSocket(Path("server.sock"), kEcho, std::chrono::seconds(20), unknown.Put()), S_OK);
}

// Connects to the Unix socket with plain syscalls; the descriptor, -1 on failure.
int ConnectRaw(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the other end has closed `fd` (after whatever it sent last).
bool ClosedByPeer(int fd) {
  char buffer[4096];
  ssize_t n;
  // Drains whatever is readable without blocking. recv returns 0 only at end of stream, and -1
  // (nothing to read yet) means the peer still holds the connection.
  while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
  }
  return n == 0;
}

// The activator of a Cap'n Proto connection opened by hand, so that a test
// can send what no proxy would.
struct RawClient {
  RawClient(ThreadLoop& loop, const std::string& path)
      : stream(loop.provider().getNetwork().parseAddress("unix:" + path).wait(loop.waitScope())->connect().wait(
            loop.waitScope())),
        client(*stream) {}
  wire::Object::Client Create(ThreadLoop& loop, REFCLSID clsid) {
    auto request = client.bootstrap().castAs<wire::Activator>().createRequest();
    // The class id travels as the raw bytes of the GUID structure, as the proxy side sends it.
    request.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&clsid), sizeof clsid));
    auto created = request.send().wait(loop.waitScope());
    EXPECT_EQ(created.getHr(), S_OK);
    return created.getObject();
  }
  kj::Own<kj::AsyncIoStream> stream;
  capnp::TwoPartyClient client;
};

TEST_F(ServerTest, AnArrayOfElementsThatTakeNoBytesDropsThePeerAtOnce) {
  // SendDocFile with an array claiming 100 million variants, sent as a list
  // of empty structs: a message of about a hundred bytes.
  RawClient raw(*loop_, Path("server.sock"));
  wire::Object::Client object = raw.Create(*loop_, kEcho);
  auto call = object.callRequest();
  call.setPosition(static_cast<uint16_t>(PositionOf(Op::SendDocFile)));
  auto value = call.initIns(1)[0];
  value.setVt(VT_ARRAY | VT_VARIANT);
  auto array = value.initArray();
  array.setElementType(VT_VARIANT);
  auto bound = array.initBounds(1)[0];
  bound.setCount(100'000'000);
  capnp::AnyStruct::Builder any = capnp::toAny(array);
  // Replaces the elements with a list of zero-sized structs that claims 100 million entries and
  // adds nothing to the message.
  any.getPointerSection()[3].initAsListOfAnyStruct(0, 0, 100'000'000);
  // wordCount counts 8-byte words, so the whole call stays under 256 bytes while claiming a huge
  // array.
  EXPECT_LT(call.totalSize().wordCount * 8, 256u);
  // The server closes the connection rather than answering, so the pending call fails with an
  // exception.
  EXPECT_THROW(call.send().wait(loop_->waitScope()), kj::Exception);
  Settle();
  EXPECT_EQ(server_->connections(), 0);
  // Everyone else is still served.
  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(ActivateOverUnixSocket(Path("server.sock"), kEcho, std::chrono::seconds(20), unknown.Put()), S_OK);
}

TEST_F(ServerTest, ASilentOrStalledPeerWithoutObjectsIsClosedAfterTheIdleTimeout) {
  // Nothing sent at all, and a message stopped after 5 of its 8 first bytes.
  int silent = ConnectRaw(Path("server.sock"));
  int stalled = ConnectRaw(Path("server.sock"));
  ASSERT_GE(silent, 0);
  ASSERT_GE(stalled, 0);
  // Five of the eight bytes that begin a message, so the server is left waiting inside a message.
  ASSERT_EQ(::write(stalled, "\0\0\0\0\x10", 5), 5);
  // Both connections must be counted before the timeout can be observed closing them.
  RunUntil([&] { return server_->connections() == 2; });
  ASSERT_EQ(server_->connections(), 2);
  // With the one-second idle timeout, both connections hold no object and must be closed well
  // within RunUntil's ten seconds.
  RunUntil([&] { return server_->connections() == 0; });
  EXPECT_EQ(server_->connections(), 0);
  EXPECT_TRUE(ClosedByPeer(silent));
  EXPECT_TRUE(ClosedByPeer(stalled));
  ::close(silent);
  ::close(stalled);
}

TEST_F(ServerTest, APeerHoldingAnObjectMayStaySilent) {
  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(ActivateOverUnixSocket(Path("server.sock"), kEcho, std::chrono::seconds(20), unknown.Put()), S_OK);
  com::ComPtr<IVostelObject> object;
  ASSERT_EQ(unknown.As(&object, IID_IVostelObject), S_OK);
  // Three idle timeouts without a call.
  loop_->provider().getTimer().afterDelay(3 * kj::SECONDS).wait(loop_->waitScope());
  LONG sum = 0;
  ASSERT_EQ(object->SetLunaLucru(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
}

// With the idle timeout long enough that idle connections stay for the test.
class ServerPerPeerTest : public ServerTest {
 protected:
  // Long enough that the child's silent connections are still held when the counts are checked.
  kj::Duration IdleTimeout() const override { return 60 * kj::SECONDS; }
};

TEST_F(ServerPerPeerTest, OnePeerHoldingEverySlotItMayDoesNotLockOutAnother) {
  // Another process opens 64 connections, holds them and says nothing more;
  // it is the peer that may not take every slot.
  int ready[2];
  // The child writes one byte here once all its connect calls have returned.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each descriptor is left open and kept by the child until it is killed. The return values are
    // not needed.
    for (int i = 0; i < 64; ++i) ConnectRaw(Path("server.sock"));
    char done = 1;
    // _exit ends the child without running the parent's test framework or exit handlers in the
    // forked copy.
    if (::write(ready[1], &done, 1) != 1) _exit(1);
    ::pause();
    _exit(0);
  }
  ::close(ready[1]);
  // The server runs on this same loop, so the wait for the child must go through the loop. A
  // blocking read would stop the server from accepting the very connections the child waits on.
  auto signal = loop_->lowLevel().wrapInputFd(ready[0], kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP);
  char done = 0;
  signal->read(&done, 1).wait(loop_->waitScope());
  const std::string refused = "too many connections from local pid " + std::to_string(child);
  // With a per-peer limit of 16, 16 of the child's 64 connections are served and 48 are refused
  // under its pid key. The total of 16 stays below the overall limit of 64.
  RunUntil([&] { return LoggedCount(refused) == 48; });
  EXPECT_EQ(server_->connections(), 16);
  EXPECT_EQ(LoggedCount(refused), 48u);
  // This process is another peer: it is served while the other holds its slots.
  com::ComPtr<IUnknown> unknown;
  // This process is a different pid, and so a different per-peer key, with its own budget of 16.
  EXPECT_EQ(ActivateOverUnixSocket(Path("server.sock"), kEcho, std::chrono::seconds(20), unknown.Put()), S_OK);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(HostPort, SplitsAddressesAndRefusesOthers) {
  std::string host;
  uint16_t port = 0;
  EXPECT_TRUE(SplitHostPort("127.0.0.1:4873", &host, &port));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 4873);
  EXPECT_TRUE(SplitHostPort("[::1]:0", &host, &port));
  EXPECT_EQ(host, "::1");
  // Refused in turn: no colon, an empty host, an empty port, a port above 65535, and a port with a
  // non-digit.
  for (const char* bad : {"127.0.0.1", ":80", "host:", "host:65536", "host:8x"})
    EXPECT_FALSE(SplitHostPort(bad, &host, &port)) << bad;
}

}  // namespace
}  // namespace vostel::remote
