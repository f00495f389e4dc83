// vostel-regsvr against the test server library, as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "com/com.h"
#include "registry/registry.h"
#include "remote/testing/test_classes.h"
#include "daemon_process_test.h"
#include "vostel/VostelServer_TLB.h"

namespace vostel::testing {
namespace {

// Each test gets its own directory, named by process id and test name, and points
// VOSTEL_COM_REGISTRY at a file in it; RunProgram passes environ on, so the tool writes there.
// TearDown restores the previous value.
class RegsvrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-regsvr-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything left in this directory by an earlier run that had the same
    // process id.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const char* old = std::getenv("VOSTEL_COM_REGISTRY");
    if (old) saved_ = old;
    ::setenv("VOSTEL_COM_REGISTRY", Path("reg").c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty())
      ::unsetenv("VOSTEL_COM_REGISTRY");
    else
      ::setenv("VOSTEL_COM_REGISTRY", saved_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The log is opened for appending, so in one test it collects the output of every run of the
  // tool.
  int Regsvr(std::vector<std::string> args) { return RunProgram(BinaryDir() + "/bin/vostel-regsvr", args, Path("log")); }
  // A registry file that does not parse fails the test, but an empty registry is still returned.
  com::ClassRegistry Registry() const {
    com::ClassRegistry registry;
    std::string error;
    EXPECT_EQ(com::LoadRegistryFile(Path("reg"), &registry, &error), S_OK) << error;
    return registry;
  }

  std::filesystem::path dir_;
  std::string saved_;
};

TEST_F(RegsvrTest, RegistersAndUnregistersALibrarysClasses) {
  std::string library = BinaryDir() + "/lib/libvostel_test_server.so";
  ASSERT_EQ(Regsvr({library}), 0) << ReadFile(Path("log"));
  com::ClassRegistry registry = Registry();
  const com::ClassRegistration* entry = registry.Find(kMirrorClsid);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->inproc_server, std::filesystem::canonical(library).string());
  EXPECT_NE(registry.Find(kPlainClsid), nullptr);
  EXPECT_NE(ReadFile(Path("log")).find("DllRegisterServer in "), std::string::npos);

  ASSERT_EQ(Regsvr({library, "/u"}), 0) << ReadFile(Path("log"));
  EXPECT_TRUE(Registry().entries().empty());
}

// A missing file and a library without the export both give status 1. Because the log only grows,
// the export message is found even though the first run also wrote to it. No arguments at all
// gives status 2.
TEST_F(RegsvrTest, ALibraryThatCannotRegisterIsAFailure) {
  EXPECT_EQ(Regsvr({Path("absent.so")}), 1);
  EXPECT_EQ(Regsvr({BinaryDir() + "/lib/libvostel_test_noexport.so"}), 1);
  EXPECT_NE(ReadFile(Path("log")).find("does not export DllRegisterServer"), std::string::npos);
  EXPECT_EQ(Regsvr({}), 2);
}

// An unreadable registry makes the library's own DllRegisterServer fail, and its reason, with file
// and line, reaches the log.
TEST_F(RegsvrTest, TheLibrarysOwnFailureIsShownWithItsReason) {
  std::ofstream(Path("reg")) << "broken\n";
  EXPECT_EQ(Regsvr({BinaryDir() + "/lib/libvostel_test_server.so"}), 1);
  EXPECT_NE(ReadFile(Path("log")).find(Path("reg") + ", line 1: "), std::string::npos) << ReadFile(Path("log"));
}

// The CLSID text names the same class as CLSID_VostelObject. Removing it needs no socket, and a
// CLSID that does not parse gives status 2.
TEST_F(RegsvrTest, RegistersALocalServerSocketAndCommand) {
  ASSERT_EQ(Regsvr({"--local-server", "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}", "/run/v/server.sock", "--command",
                    "/usr/bin/vostel-server --socket /run/v/server.sock"}),
            0)
      << ReadFile(Path("log"));
  com::ClassRegistry registry = Registry();
  const com::ClassRegistration* entry = registry.Find(CLSID_VostelObject);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->local_server, "/run/v/server.sock");
  EXPECT_EQ(entry->local_server_command, "/usr/bin/vostel-server --socket /run/v/server.sock");
  ASSERT_EQ(Regsvr({"--local-server", "{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}", "/u"}), 0);
  EXPECT_TRUE(Registry().entries().empty());
  EXPECT_EQ(Regsvr({"--local-server", "not-a-guid", "/s"}), 2);
}

}  // namespace
}  // namespace vostel::testing
