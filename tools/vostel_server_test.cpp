// The daemon as the console meets it: local server over a Unix socket,
// remote machine over TLS on 127.0.0.1, its refusals, and its loss.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "activation/activation.h"
#include "com/com.h"
#include "registry/registry.h"
#include "remote/testing/test_classes.h"
#include "daemon_process_test.h"
#include "vostel/VostelServer_TLB.h"

namespace vostel::testing {
namespace {

// The class id is written into both registry files. Tests compare whole daemon log lines and
// failure messages built from it, so these strings must match the server's output exactly.
const std::string kClassId = "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}";

// A loopback port nothing listens on (bound, read back and closed).
uint16_t ClosedPort() {
  // `address{}` leaves `sin_port` zero, so `bind` lets the kernel pick a free loopback port.
  // `listen` is never called, and closing the socket frees the port, so a connect to it is
  // refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // `getsockname` filled in the port in network byte order, so `ntohs` turns it into the
  // host-order number that `UseRemotePort` expects.
  return ntohs(address.sin_port);
}

// A temporary directory with certificates, the daemon's registry (the test
// library hosted for the server's class) and the client's registry (the
// daemon's socket registered as the class's local server).
class DaemonTest : public ::testing::Test {
 protected:
  // The directory name joins the pid and the test name, so each test and each concurrent test
  // binary gets its own certificates, registries and socket. Removing it first clears leftovers
  // from an earlier run with the same name.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-daemon-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // `make-certs` writes the CA, client and server files used below. If it fails, the `ASSERT`
    // returns from `SetUp` before the registries or activation options exist.
    ASSERT_EQ(RunProgram(BinaryDir() + "/bin/vostel-server", {"make-certs", Path("certs")}, Path("make-certs.log")),
              0);
    // The two registries describe one class from both sides. The daemon hosts the test library
    // in-process, and the client reaches it through the daemon's Unix socket.
    std::ofstream(Path("daemon.reg")) << "[" << kClassId << "]\nInprocServer = " << BinaryDir()
                                      << "/lib/libvostel_test_server.so\n";
    std::ofstream(Path("client.reg")) << "[" << kClassId << "]\nLocalServer = " << Path("server.sock") << "\n";
    // COM must be initialised before the activation options are set, and `TearDown` pairs this
    // with `CoUninitialize`.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // These options hold for every test. Tests that need a daemon's port or no certificate read
    // them back and change a single field, keeping the rest.
    com::ActivationOptions options;
    options.registry_file = Path("client.reg");
    options.certificate = Path("certs/client.pem");
    options.key = Path("certs/client.key");
    options.ca = Path("certs/ca.pem");
    options.server_name = "localhost";
    options.activation_timeout = std::chrono::seconds(20);
    ASSERT_EQ(com::SetActivationOptions(options), S_OK);
  }

  // The daemon is killed before the directory holding its socket, certificates and log is removed.
  // `Kill` also runs for tests that never started a daemon.
  void TearDown() override {
    daemon_.Kill();
    CoUninitialize();
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::vector<std::string> DaemonArgs(bool tls) const {
    std::vector<std::string> args = {"--registry", Path("daemon.reg"), "--socket", Path("server.sock")};
    if (tls) {
      for (const char* a : {"--listen", "127.0.0.1:0", "--cert"}) args.push_back(a);
      args.push_back(Path("certs/server.pem"));
      args.push_back("--key");
      args.push_back(Path("certs/server.key"));
      args.push_back("--ca");
      args.push_back(Path("certs/ca.pem"));
    }
    return args;
  }

  // On a failed start the daemon's log is printed with the assertion.
  void StartDaemon(bool tls) { ASSERT_TRUE(daemon_.Start(DaemonArgs(tls), Path("daemon.log"))) << daemon_.Log(); }

  // The daemon's TLS port is known only after it starts, so the remote port is patched into the
  // current options rather than set in `SetUp`.
  void UseRemotePort(uint16_t port) {
    com::ActivationOptions options = com::GetActivationOptions();
    options.remote_port = port;
    ASSERT_EQ(com::SetActivationOptions(options), S_OK);
  }

  // The message CoVostelObject gives, or "" when it succeeds.
  template <class Create>
  std::string FailureOf(Create create) {
    try {
      create();
    } catch (const com::Error& e) {
      return e.what();
    }
    return "";
  }

  std::filesystem::path dir_;
  DaemonProcess daemon_;
};

TEST_F(DaemonTest, CreatesTheServerAsALocalServerOverTheUnixSocket) {
  StartDaemon(false);
  com::ComPtr<IVostelObject> server = CoVostelObject::Create();
  LONG status = 0;
  com::Bstr name("Alfa SRL");
  ASSERT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
  // In these tests the expected status is the name's character count: 8 for "Alfa SRL", 3 for
  // "abc", 4 for "Beta".
  EXPECT_EQ(status, 8);
  com::Bstr fail("fail");
  EXPECT_EQ(server->SetNumeFirma(fail.Get(), &status), E_FAIL);
  // The message text is produced inside the daemon's process, so reading it here shows that error
  // information came back with the `E_FAIL`.
  EXPECT_EQ(com::OleErrorMessage(E_FAIL), "Mirror refuses") << "error information crosses the process boundary";
  // Dropping the last reference must make the daemon log the release. The activation line must
  // carry this process's pid, so the daemon identifies its local peer.
  server.Reset();
  EXPECT_TRUE(daemon_.WaitForLog("released " + kClassId)) << daemon_.Log();
  EXPECT_NE(daemon_.Log().find("activated " + kClassId + " for local pid " + std::to_string(::getpid())),
            std::string::npos);
}

TEST_F(DaemonTest, WithoutItsDaemonTheLocalServerFailsWithTheClassId) {
  // No daemon was started, so nothing listens on `server.sock`.
  EXPECT_EQ(FailureOf([] { CoVostelObject::Create(); }), "Server execution failed, ClassID: " + kClassId);
}

TEST_F(DaemonTest, StartsTheRegisteredCommandWhenNothingListens) {
  // The rewritten registry adds a command line for the server. Creation with no listener must
  // start the daemon itself, which the fixture's `daemon_` never tracks.
  std::ofstream(Path("client.reg")) << "[" << kClassId << "]\nLocalServer = " << Path("server.sock")
                                    << "\nLocalServerCommand = " << BinaryDir() << "/bin/vostel-server --registry "
                                    << Path("daemon.reg") << " --socket " << Path("server.sock") << "\n";
  com::ComPtr<IVostelObject> server = CoVostelObject::Create();
  // The started daemon is found by the socket's peer, to be stopped at the end.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = Path("server.sock");
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ucred peer{};
  socklen_t length = sizeof peer;
  ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
  ::close(fd);
  ASSERT_GT(peer.pid, 0);
  // The destructor sends `SIGTERM` when the test's scope ends, including early returns from a
  // failed `ASSERT`, so the self-started daemon does not outlive the test.
  struct Stopper {
    pid_t pid;
    ~Stopper() { ::kill(pid, SIGTERM); }
  } stopper{peer.pid};
  LONG status = 0;
  com::Bstr name("abc");
  EXPECT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
  EXPECT_EQ(status, 3);
}

TEST_F(DaemonTest, CreatesTheServerOnARemoteMachineOverMutualTls) {
  StartDaemon(true);
  UseRemotePort(daemon_.Port());
  com::ComPtr<IVostelObject> server = CoVostelObject::CreateRemote("127.0.0.1");
  LONG status = 0;
  com::Bstr name("Beta");
  ASSERT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
  EXPECT_EQ(status, 4);
  // The client certificate's name must appear in the daemon's log, so the daemon checked the
  // client side of the TLS connection too.
  EXPECT_NE(daemon_.Log().find("(certificate vostel-client)"), std::string::npos) << daemon_.Log();
}

TEST_F(DaemonTest, HostsTheReferenceServerForLocalAndRemoteClients) {
  std::string library = BinaryDir() + "/lib/libVostelServer.so";
  // This test runs only when the reference server library is present in the build tree.
  if (!std::filesystem::exists(library)) GTEST_SKIP() << "the reference server library is not built";
  std::ofstream(Path("daemon.reg")) << "[" << kClassId << "]\nInprocServer = " << library << "\n";
  ::setenv("VOSTEL_SERVER_DB", Path("server.db").c_str(), 1);
  StartDaemon(true);
  ::unsetenv("VOSTEL_SERVER_DB");
  UseRemotePort(daemon_.Port());
  // The same daemon serves both passes, first over the Unix socket and then over TLS. Each pass
  // expects at least three companies back.
  for (bool remote : {false, true}) {
    com::ComPtr<IVostelObject> server = remote ? CoVostelObject::CreateRemote("127.0.0.1") : CoVostelObject::Create();
    com::Variant companies;
    ASSERT_EQ(server->GetFirme(companies.Out()), S_OK);
    ASSERT_TRUE(companies.vt() & VT_ARRAY);
    EXPECT_GE(companies.Get().parray->rgsabound[0].cElements, 3u) << (remote ? "remote" : "local");
  }
}

TEST_F(DaemonTest, AnUnreachableMachineGivesTheRpcServerUnavailableText) {
  // The port comes from `ClosedPort`, so the connection is refused and creation must report the
  // RPC-unavailable text.
  UseRemotePort(ClosedPort());
  EXPECT_EQ(FailureOf([] { CoVostelObject::CreateRemote("127.0.0.1"); }), "The RPC server is unavailable.");
}

TEST_F(DaemonTest, WithoutRemoteSettingsRemoteCreationIsNotInstalled) {
  // Clearing only the certificate, with key and CA still set, is enough for remote creation to
  // report "DCOM not installed".
  com::ActivationOptions options = com::GetActivationOptions();
  options.certificate.clear();
  ASSERT_EQ(com::SetActivationOptions(options), S_OK);
  EXPECT_EQ(FailureOf([] { CoVostelObject::CreateRemote("127.0.0.1"); }), "DCOM not installed");
}

TEST_F(DaemonTest, AKilledDaemonFailsTheCallInProgressAndEveryLaterOne) {
  StartDaemon(false);
  com::ComPtr<IVostelObject> server = CoVostelObject::Create();
  // Waiting for "activated" and then 300 ms places the kill while the `sleep:60000` call below is
  // in progress. The call must return `RPC_E_DISCONNECTED` instead of waiting out the sleep.
  std::thread killer([this] {
    daemon_.WaitForLog("activated");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    daemon_.Kill();
  });
  LONG status = 0;
  com::Bstr slow("sleep:60000");
  HRESULT hr = server->SetNumeFirma(slow.Get(), &status);
  killer.join();
  EXPECT_EQ(hr, RPC_E_DISCONNECTED);
  // A later call on the same proxy must also fail with `RPC_E_DISCONNECTED`.
  EXPECT_EQ(server->SetNumeFirma(slow.Get(), &status), RPC_E_DISCONNECTED);
  EXPECT_EQ(com::SystemErrorText(RPC_E_DISCONNECTED), "The object invoked has disconnected from its clients.");

  // "Vostel = nil;" then a new creation once the daemon is back.
  server.Reset();
  // With the daemon gone, creation fails exactly as when no daemon was ever started. Restarting it
  // on the same socket path makes creation work again.
  EXPECT_EQ(FailureOf([] { CoVostelObject::Create(); }), "Server execution failed, ClassID: " + kClassId);
  StartDaemon(false);
  server = CoVostelObject::Create();
  com::Bstr name("ok");
  EXPECT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
}

TEST_F(DaemonTest, AKilledRemoteDaemonFailsLaterCallsAndANewCreationWorksAfterItsReturn) {
  StartDaemon(true);
  UseRemotePort(daemon_.Port());
  com::ComPtr<IVostelObject> server = CoVostelObject::CreateRemote("127.0.0.1");
  // No log wait is used here; the 300 ms sleep alone is relied on to kill the daemon while the
  // slow call runs. The join comes after the call returns.
  std::thread killer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    daemon_.Kill();
  });
  LONG status = 0;
  com::Bstr slow("sleep:60000");
  EXPECT_EQ(server->SetNumeFirma(slow.Get(), &status), RPC_E_DISCONNECTED);
  killer.join();
  EXPECT_EQ(FailureOf([] { CoVostelObject::CreateRemote("127.0.0.1"); }), "The RPC server is unavailable.");
  server.Reset();
  StartDaemon(true);
  UseRemotePort(daemon_.Port());
  server = CoVostelObject::CreateRemote("127.0.0.1");
  com::Bstr name("ok");
  EXPECT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
}

TEST_F(DaemonTest, LargeUploadsAndResultsPassBothWays) {
  StartDaemon(true);
  UseRemotePort(daemon_.Port());
  com::ComPtr<IVostelObject> server = CoVostelObject::CreateRemote("127.0.0.1");

  // A 100 MB document of 1,000,000 lines of 100 characters.
  const ULONG lines = 1000000;
  com::SafeArray array = com::SafeArray::CreateVector(VT_BSTR, 0, lines);
  {
    void* data = nullptr;
    // The element pointer is valid only between `SafeArrayAccessData` and `SafeArrayUnaccessData`.
    // The BSTRs allocated here belong to the array from then on.
    ASSERT_EQ(SafeArrayAccessData(array.Get(), &data), S_OK);
    BSTR* items = static_cast<BSTR*>(data);
    std::u16string line(100, u'x');
    for (ULONG i = 0; i < lines; ++i) {
      line[0] = static_cast<char16_t>(u'0' + i % 10);
      items[i] = SysAllocStringLen(line.data(), 100);
    }
    SafeArrayUnaccessData(array.Get());
  }
  com::Variant document(std::move(array));
  ASSERT_EQ(server->SendDocFile(document.Get()), S_OK);
  com::Variant back;
  // `GetErori` is expected to return the uploaded lines, checked by count and by the last line's
  // length and first character.
  ASSERT_EQ(server->GetErori(back.Out()), S_OK);
  ASSERT_EQ(back.vt(), VT_ARRAY | VT_BSTR);
  EXPECT_EQ(back.Get().parray->rgsabound[0].cElements, lines);
  BSTR last = static_cast<BSTR*>(back.Get().parray->pvData)[lines - 1];
  EXPECT_EQ(SysStringLen(last), 100u);
  EXPECT_EQ(last[0], u'9');
  // Both variants are cleared before the next request, releasing the strings of the upload and its
  // copy.
  back.Clear();
  document.Clear();

  // A 1,000,000-row result list.
  com::Bstr rows("rows:1000000");
  com::Variant result;
  ASSERT_EQ(server->GetLuni(rows.Get(), result.Out()), S_OK);
  ASSERT_EQ(result.vt(), VT_ARRAY | VT_BSTR);
  EXPECT_EQ(result.Get().parray->rgsabound[0].cElements, 1000000u);
  // The row text carries a seven-digit zero-padded index, so element 999999 must start with "row
  // 0999999 ".
  EXPECT_EQ(com::BstrToUtf8(static_cast<BSTR*>(result.Get().parray->pvData)[999999]).substr(0, 12), "row 0999999 ");
}

TEST_F(DaemonTest, APlaintextClientOnTheTlsPortIsRefusedAndOthersStillServed) {
  StartDaemon(true);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(daemon_.Port());
  // A raw TCP connection sends bytes that are not a TLS handshake. A read of zero or less means
  // the daemon closed the connection.
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const char hello[] = "\x00\x00\x00\x00\x01\x00\x00\x00plain capnp";
  ASSERT_GT(::write(fd, hello, sizeof hello), 0);
  char buffer[64];
  EXPECT_LE(::read(fd, buffer, sizeof buffer), 0) << "the daemon closes the connection";
  ::close(fd);
  EXPECT_TRUE(daemon_.WaitForLog("TLS handshake failed")) << daemon_.Log();
  UseRemotePort(daemon_.Port());
  // The `ComPtr` is tested as a boolean, so creation must give a non-null object after the refused
  // client.
  EXPECT_TRUE(CoVostelObject::CreateRemote("127.0.0.1"));
}

TEST_F(DaemonTest, TheDaemonRefusesAKeyOthersCanRead) {
  ::chmod(Path("certs/server.key").c_str(), 0644);
  EXPECT_FALSE(daemon_.Start(DaemonArgs(true), Path("daemon.log")));
  daemon_.WaitForLog("chmod 600");
  std::string log = daemon_.Log();
  EXPECT_NE(log.find("chmod 600"), std::string::npos) << log;
  EXPECT_EQ(log.find("PRIVATE KEY"), std::string::npos) << "no key material in the log";
  // Exit status 1 is the refusal. The log must not contain the key's PEM text.
  EXPECT_EQ(daemon_.exit_status(), 1);
}

TEST_F(DaemonTest, TheDaemonRefusesARegistryThatDoesNotParse) {
  std::ofstream(Path("daemon.reg")) << "[" << kClassId << "]\nInprocServer = not/absolute.so\n";
  EXPECT_FALSE(daemon_.Start(DaemonArgs(false), Path("daemon.log")));
  EXPECT_NE(daemon_.Log().find(Path("daemon.reg") + ", line 2: "), std::string::npos) << daemon_.Log();
}

TEST_F(DaemonTest, TheDaemonRefusesLimitsOutOfRange) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--idle-timeout", "0"}, "--idle-timeout takes seconds from 1 to 86400, not \"0\""},
      {{"--idle-timeout", "1m"}, "--idle-timeout takes seconds"},
      {{"--max-connections-per-peer", "65"}, "--max-connections-per-peer takes a number from 1 to 64"},
  };
  // Each case runs the program directly and expects exit status 1. "0" is below the range 1 to
  // 86400, "1m" is not a number, and 65 is above 64. The log is removed first, so the search sees
  // only this run's output.
  for (const Case& c : cases) {
    std::vector<std::string> args = DaemonArgs(false);
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string log = Path("limits.log");
    std::filesystem::remove(log);
    EXPECT_EQ(RunProgram(BinaryDir() + "/bin/vostel-server", args, log), 1) << c.says;
    EXPECT_NE(ReadFile(log).find(c.says), std::string::npos) << ReadFile(log);
  }
}

TEST_F(DaemonTest, TheDaemonsSocketIsReadableByItsOwnerOnly) {
  StartDaemon(false);
  struct stat st;
  ASSERT_EQ(::stat(Path("server.sock").c_str(), &st), 0);
  // The socket must have mode 0600, accessible only to its owner. `Stop`, unlike `Kill`, must end
  // with exit status 0 and the socket file removed.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  daemon_.Stop();
  EXPECT_EQ(daemon_.exit_status(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("server.sock"))) << "a stopped daemon removes its socket";
}

}  // namespace
}  // namespace vostel::testing
