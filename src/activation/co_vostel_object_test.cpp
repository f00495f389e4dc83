// CoVostelObject's two creators and the messages the console shows when
// they fail.  The server class is registered to the test server libraries;
// the daemon's cases (local server, remote machine) are in tools/.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "activation/activation.h"
#include "registry/registry.h"
#include "remote/certificates.h"
#include "vostel/VostelServer_TLB.h"

namespace {

// The tests compare messages with this text, so it must equal GuidToString(CLSID_VostelObject).
const std::string kClassId = "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}";

std::string Library(const char* name) {
  const char* dir = std::getenv("VOSTEL_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/lib/" + name;
}

class CoVostelObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-create-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    com::ActivationOptions options;
    options.registry_file = Path("com-registry");
    ASSERT_EQ(com::SetActivationOptions(options), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Overwrites the whole registry file with one section for kClassId, naming the given absolute
  // path as its InprocServer.
  void RegisterServer(const std::string& library) {
    std::ofstream(Path("com-registry")) << "[" << kClassId << "]\nInprocServer = " << library << "\n";
  }
  // Writes the test client certificate, its key and the CA under certs/ for "localhost", then
  // points the options at them. The port is used for every remote call the test makes.
  void SetUpRemote(uint16_t port) {
    std::string error;
    ASSERT_EQ(vostel::remote::MakeTestCertificates(Path("certs"), "localhost", &error), S_OK) << error;
    com::ActivationOptions options = com::GetActivationOptions();
    options.certificate = Path("certs/client.pem");
    options.key = Path("certs/client.key");
    options.ca = Path("certs/ca.pem");
    options.remote_port = port;
    ASSERT_EQ(com::SetActivationOptions(options), S_OK);
  }

  // The message and code of a failing creation.
  template <class Create>
  std::pair<std::string, HRESULT> FailureOf(Create create) {
    try {
      create();
    } catch (const com::OleError& e) {
      return {e.what(), e.code()};
    } catch (const com::Error& e) {
      return {e.what(), S_OK};
    }
    ADD_FAILURE() << "the creation succeeded";
    return {};
  }

  std::filesystem::path dir_;
};

TEST_F(CoVostelObjectTest, CreateGivesAServerReadyForCalls) {
  RegisterServer(Library("libvostel_test_server.so"));
  com::ComPtr<IVostelObject> server = CoVostelObject::Create();
  ASSERT_TRUE(server);
  LONG status = 0;
  com::Bstr name("Gamma");
  EXPECT_EQ(server->SetNumeFirma(name.Get(), &status), S_OK);
  EXPECT_EQ(status, 5);
}

struct LocalFailure {
  const char* name;
  std::string (*registry)(const std::string& dir);
  std::string text;
  HRESULT code;
};

const LocalFailure kLocalFailures[] = {
    {"NotRegistered", [](const std::string&) { return std::string(); }, "Class not registered",
     REGDB_E_CLASSNOTREG},
    {"LibraryMissing",
     [](const std::string& dir) { return "[" + kClassId + "]\nInprocServer = " + dir + "/absent.so\n"; },
     "The specified module could not be found.", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
    {"LibraryWithoutFactory",
     [](const std::string&) {
       return "[" + kClassId + "]\nInprocServer = " + Library("libvostel_test_noexport.so") + "\n";
     },
     "The specified procedure could not be found.", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
    {"LocalServerNotRunning",
     [](const std::string& dir) { return "[" + kClassId + "]\nLocalServer = " + dir + "/nobody.sock\n"; },
     "Server execution failed", CO_E_SERVER_EXEC_FAILURE},
};

class CreateFailure : public CoVostelObjectTest, public ::testing::WithParamInterface<LocalFailure> {};

TEST_P(CreateFailure, SaysTheSystemsTextAndTheClassId) {
  std::ofstream(Path("com-registry")) << GetParam().registry(dir_.string());
  auto [message, code] = FailureOf([] { CoVostelObject::Create(); });
  // The expected message is the system text followed by ", ClassID: " and the braced class id.
  EXPECT_EQ(message, GetParam().text + ", ClassID: " + kClassId);
  EXPECT_EQ(code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(CoVostelObject, CreateFailure, ::testing::ValuesIn(kLocalFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoVostelObjectTest, ARegistryThatDoesNotParseIsNamedInTheMessage) {
  std::ofstream(Path("com-registry")) << "[" << kClassId << "]\nInprocServer = relative.so\n";
  auto [message, code] = FailureOf([] { CoVostelObject::Create(); });
  EXPECT_EQ(message.rfind(Path("com-registry") + ", line 2: ", 0), 0u) << message;
  EXPECT_NE(message.find(", ClassID: " + kClassId), std::string::npos);
  EXPECT_EQ(code, REGDB_E_READREGDB);
}

TEST_F(CoVostelObjectTest, AnObjectWithoutTheInterfaceIsNotSupported) {
  RegisterServer(Library("libvostel_test_plain_server.so"));
  EXPECT_EQ(FailureOf([] { CoVostelObject::Create(); }).first, "Interface not supported");
  // Port 1 is never contacted: an empty name means this computer, so the in-process library
  // answers first.
  SetUpRemote(1);
  EXPECT_EQ(FailureOf([] { CoVostelObject::CreateRemote(""); }).first, "Interface not supported");
}

TEST_F(CoVostelObjectTest, CreateRemoteWithoutRemoteSettingsIsNotInstalled) {
  RegisterServer(Library("libvostel_test_server.so"));
  EXPECT_EQ(FailureOf([] { CoVostelObject::CreateRemote("127.0.0.1"); }).first, "DCOM not installed");
}

TEST_F(CoVostelObjectTest, CreateRemoteOnThisComputerAlsoCreatesInProcess) {
  RegisterServer(Library("libvostel_test_server.so"));
  SetUpRemote(1);
  // Both an empty name and the computer's own name reach the registered library without any daemon
  // running.
  EXPECT_TRUE(CoVostelObject::CreateRemote(""));
  EXPECT_TRUE(CoVostelObject::CreateRemote(com::LocalComputerName()));
}

TEST_F(CoVostelObjectTest, CreateRemoteOnAMachineNobodyAnswersIsUnavailable) {
  // Binding to port 0 on loopback makes the kernel pick a free port, and getsockname reads which
  // one. After close, nothing listens there, so the connection is refused, which maps to
  // RPC_S_SERVER_UNAVAILABLE.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // nothing listens on that port now
  RegisterServer(Library("libvostel_test_server.so"));
  SetUpRemote(ntohs(address.sin_port));
  auto [message, code] = FailureOf([] { CoVostelObject::CreateRemote("127.0.0.1"); });
  EXPECT_EQ(message, "The RPC server is unavailable.");
  EXPECT_EQ(code, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
}

}  // namespace
