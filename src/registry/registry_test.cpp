/*
 * Exercises ClassRegistry parsing and formatting, the choice of registry files from the
 * environment, and lookup and registration through real files. Each test runs in a fixture that
 * gives it a fresh temporary directory and restores every environment variable it changes, so
 * tests can point VOSTEL_COM_REGISTRY at files of their own. Parse failures come from a table of
 * bad texts, each giving the line and wording the error must carry. Registration tests read their
 * results back with LookupClass or LoadRegistryFile, so they cover the write and read paths
 * together.
 */
#include "registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "com/errorinfo.h"
#include "com/guid.h"
#include "com/olecheck.h"

namespace com {
namespace {

// Two fixed class identifiers; the texts below spell the first one out in their headers, and the
// concurrency test derives further identifiers from the second.
constexpr CLSID kFirst = MakeGuid("{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
constexpr CLSID kSecond = MakeGuid("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");

// Sets environment variables for one test and puts them back after it.
class ScopedEnv {
 public:
  // Only the first Set of a name records its earlier value (or its absence), so after several Sets
  // of one variable the destructor still restores what was there before the test.
  void Set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // Puts back each recorded variable and unsets those that did not exist before; as a fixture
  // member this runs after TearDown.
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the directory unique per test and per test process;
    // remove_all first clears anything left by a run that stopped before TearDown.
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-registry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << text;
    return path;
  }

  std::filesystem::path dir_;
  ScopedEnv env_;
};

TEST_F(RegistryTest, FormattedRegistryParsesBackToTheSameEntries) {
  ClassRegistry registry;
  // The first entry uses every key and the second only LocalServer, so the round trip covers both
  // full and sparse sections.
  registry.Put({kFirst, "VostelServer", "/usr/lib/vostel/libVostelServer.so", "/run/vostel.sock",
                "/usr/bin/vostel-server --socket /run/vostel.sock"});
  registry.Put({kSecond, "", "", "/tmp/other.sock", ""});
  ClassRegistry parsed;
  std::string error;
  ASSERT_TRUE(ClassRegistry::Parse(registry.Format(), "x", &parsed, &error)) << error;
  ASSERT_EQ(parsed.entries().size(), 2u);
  const ClassRegistration* first = parsed.Find(kFirst);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "VostelServer");
  EXPECT_EQ(first->inproc_server, "/usr/lib/vostel/libVostelServer.so");
  EXPECT_EQ(first->local_server, "/run/vostel.sock");
  EXPECT_EQ(first->local_server_command, "/usr/bin/vostel-server --socket /run/vostel.sock");
  EXPECT_EQ(parsed.Find(kSecond)->local_server, "/tmp/other.sock");
}

TEST_F(RegistryTest, CommentsBlankLinesSpacesAndLowerCaseIdentifiersAreAccepted) {
  // Lower-case hex digits, spaces inside and around the brackets, and CRLF line endings must all
  // still give kFirst with a trimmed value.
  const char* text =
      "# classes\n"
      "; also a comment\n"
      "\n"
      "  [ {9fcba6ad-f7a3-440d-bdd1-e7cc6c427282} ]  \r\n"
      "InprocServer=/lib/a.so\r\n";
  ClassRegistry parsed;
  std::string error;
  ASSERT_TRUE(ClassRegistry::Parse(text, "x", &parsed, &error)) << error;
  ASSERT_NE(parsed.Find(kFirst), nullptr);
  EXPECT_EQ(parsed.Find(kFirst)->inproc_server, "/lib/a.so");

  // A file saved by an editor that writes a byte order mark reads the same.
  ClassRegistry with_mark;
  ASSERT_TRUE(ClassRegistry::Parse("\xEF\xBB\xBF" + std::string(text), "x", &with_mark, &error)) << error;
  ASSERT_NE(with_mark.Find(kFirst), nullptr);
}

struct BadText {
  const char* name;
  const char* text;
  int line;
  const char* says;
};

const BadText kBadTexts[] = {
    {"KeyBeforeAnySection", "\nInprocServer = /a.so\n", 2, "before any"},
    {"UnknownKey", "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nInprocServr = /a.so\n", 2, "unknown key"},
    {"NotAGuid", "[{9FCBA6AD-F7A3-440D-BDD1}]\nInprocServer = /a.so\n", 1, "class identifier"},
    {"GuidWithoutBraces", "[9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282]\nInprocServer = /a.so\n", 1, "class identifier"},
    {"UnclosedHeader", "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}\n", 1, "']'"},
    {"LineWithoutEquals", "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nInprocServer /a.so\n", 2, "Key = value"},
    {"KeyTwice", "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nLocalServer = /s\nLocalServer = /t\n", 3, "twice"},
    {"RelativeLibrary", "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nInprocServer = lib/a.so\n", 2, "absolute"},
    {"ClassTwice",
     "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nInprocServer = /a.so\n[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\n", 3,
     "twice"},
    {"SectionWithoutServer", "\n[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nName = x\n\n", 2, "neither"},
    {"SectionWithoutServerBeforeAnother",
     "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nName = x\n[{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}]\n", 1,
     "neither"},
};

class BadRegistryText : public ::testing::TestWithParam<BadText> {};

TEST_P(BadRegistryText, IsRefusedNamingTheFileAndLine) {
  ClassRegistry parsed;
  // An entry put in beforehand lets the test check that a failed Parse leaves *out as it was.
  parsed.Put({kSecond, "", "/keep.so", "", ""});
  std::string error;
  EXPECT_FALSE(ClassRegistry::Parse(GetParam().text, "/etc/vostel/com-registry", &parsed, &error));
  // rfind from position 0 can only match at the start, so this checks that the message begins with
  // the file name and line.
  EXPECT_EQ(error.rfind("/etc/vostel/com-registry, line " + std::to_string(GetParam().line) + ": ", 0), 0u)
      << error;
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
  EXPECT_NE(parsed.Find(kSecond), nullptr) << "a failed parse leaves the registry as it was";
}

// Test names come from the table's name field, so each must be a valid identifier for the test
// framework.
INSTANTIATE_TEST_SUITE_P(Registry, BadRegistryText, ::testing::ValuesIn(kBadTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, TheEnvironmentVariableNamesTheOnlyFileToReadAndWrite) {
  env_.Set("VOSTEL_COM_REGISTRY", "/some/where/registry");
  EXPECT_EQ(RegistryFilesToRead(), std::vector<std::string>{"/some/where/registry"});
  EXPECT_EQ(RegistryFileToWrite(), "/some/where/registry");
}

TEST_F(RegistryTest, WithoutTheVariableThePerUserFileComesBeforeTheSystemFile) {
  env_.Set("VOSTEL_COM_REGISTRY", std::nullopt);
  env_.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(RegistryFilesToRead(), (std::vector<std::string>{"/cfg/vostel/com-registry", "/etc/vostel/com-registry"}));
  EXPECT_EQ(RegistryFileToWrite(), "/cfg/vostel/com-registry");
  env_.Set("XDG_CONFIG_HOME", std::nullopt);
  env_.Set("HOME", "/home/ana");
  EXPECT_EQ(RegistryFileToWrite(), "/home/ana/.config/vostel/com-registry");
  // A relative XDG_CONFIG_HOME is not used; the path falls back to HOME.
  env_.Set("XDG_CONFIG_HOME", "relative/not/used");
  EXPECT_EQ(RegistryFileToWrite(), "/home/ana/.config/vostel/com-registry");
}

TEST_F(RegistryTest, LookupFindsRegisteredClassesAndReportsUnregisteredOnes) {
  env_.Set("VOSTEL_COM_REGISTRY", Write("reg", "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nLocalServer = /s\n"));
  ClassRegistration entry;
  ASSERT_EQ(LookupClass(kFirst, &entry), S_OK);
  EXPECT_EQ(entry.local_server, "/s");
  EXPECT_EQ(LookupClass(kSecond, &entry), REGDB_E_CLASSNOTREG);
  // A missing file reads as an empty registry, so the lookup reports the class as not registered
  // rather than as a read failure.
  env_.Set("VOSTEL_COM_REGISTRY", (dir_ / "missing").string());
  EXPECT_EQ(LookupClass(kFirst, &entry), REGDB_E_CLASSNOTREG);
}

TEST_F(RegistryTest, LookupInAFileThatDoesNotParseIsAnErrorNamingFileAndLine) {
  std::string path = Write("reg", "[{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}]\nInprocServer = /a.so\nbroken\n");
  env_.Set("VOSTEL_COM_REGISTRY", path);
  ClassRegistration entry;
  // Clears the thread's error information so the message checked below can only come from this
  // lookup.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(LookupClass(kFirst, &entry), REGDB_E_READREGDB);
  EXPECT_EQ(OleErrorMessage(REGDB_E_READREGDB).rfind(path + ", line 3: ", 0), 0u);
}

TEST_F(RegistryTest, RegistrationChangesOnlyItsOwnKeyAndRemovesEmptyEntries) {
  // Neither "new" nor "new/dir" exists yet, so the first registration has to create both; "new" is
  // then checked for mode 0700.
  std::string path = (dir_ / "new" / "dir" / "com-registry").string();
  env_.Set("VOSTEL_COM_REGISTRY", path);
  ASSERT_EQ(RegisterClassInprocServer(kFirst, "/opt/v/libVostelServer.so", "VostelServer"), S_OK);
  // This call passes no name, yet the name from the first registration must survive, since each
  // registration changes only its own key.
  ASSERT_EQ(RegisterClassLocalServer(kFirst, "/run/v.sock", "/opt/v/vostel-server --socket /run/v.sock"), S_OK);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ClassRegistration entry;
  ASSERT_EQ(LookupClass(kFirst, &entry), S_OK);
  EXPECT_EQ(entry.name, "VostelServer");
  EXPECT_EQ(entry.inproc_server, "/opt/v/libVostelServer.so");
  EXPECT_EQ(entry.local_server, "/run/v.sock");

  ASSERT_EQ(UnregisterClassInprocServer(kFirst), S_OK);
  ASSERT_EQ(LookupClass(kFirst, &entry), S_OK);
  EXPECT_EQ(entry.inproc_server, "");
  EXPECT_EQ(entry.local_server, "/run/v.sock");
  // With both servers gone the entry is removed, so the class is no longer found.
  ASSERT_EQ(UnregisterClassLocalServer(kFirst), S_OK);
  EXPECT_EQ(LookupClass(kFirst, &entry), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(UnregisterClass(kFirst), S_OK) << "removing what is not there is no failure";
}

TEST_F(RegistryTest, RelativeLibraryPathsAreRegisteredAbsolute) {
  env_.Set("VOSTEL_COM_REGISTRY", (dir_ / "reg").string());
  // The ".." is resolved, so the stored path is the working directory joined with libx.so.
  ASSERT_EQ(RegisterClassInprocServer(kFirst, "lib/../libx.so"), S_OK);
  ClassRegistration entry;
  ASSERT_EQ(LookupClass(kFirst, &entry), S_OK);
  EXPECT_EQ(entry.inproc_server, (std::filesystem::current_path() / "libx.so").string());
}

TEST_F(RegistryTest, PathsThatWouldBreakTheFileAreRefused) {
  env_.Set("VOSTEL_COM_REGISTRY", (dir_ / "reg").string());
  // A newline in a path or command would start a new header or key line once formatted; both calls
  // must be refused before the file is even created.
  EXPECT_EQ(RegisterClassInprocServer(kFirst, "/a.so\n[{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}]"), E_INVALIDARG);
  EXPECT_EQ(RegisterClassLocalServer(kFirst, "/s", "/bin/x\nInprocServer = /evil.so"), E_INVALIDARG);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "reg"));
}

TEST_F(RegistryTest, RegistrationDoesNotOverwriteAFileThatDoesNotParse) {
  std::string path = Write("reg", "garbage\n");
  env_.Set("VOSTEL_COM_REGISTRY", path);
  // Registration must fail on reading instead of replacing the unparsable file with a new
  // registry.
  EXPECT_EQ(RegisterClassInprocServer(kFirst, "/a.so"), REGDB_E_READREGDB);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "garbage\n");
}

TEST_F(RegistryTest, ConcurrentRegistrationsKeepEveryEntry) {
  env_.Set("VOSTEL_COM_REGISTRY", (dir_ / "reg").string());
  std::vector<std::thread> threads;
  // Eight threads register eight different classes (the second identifier with Data1 set to 0
  // through 7) in one file at once; if two read-modify-write cycles overlapped, an entry would be
  // lost and the count below would fall short.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i] {
      GUID clsid = kSecond;
      clsid.Data1 = static_cast<ULONG>(i);
      RegisterClassInprocServer(clsid, "/lib" + std::to_string(i) + ".so");
    });
  }
  for (auto& t : threads) t.join();
  ClassRegistry registry;
  std::string error;
  ASSERT_EQ(LoadRegistryFile((dir_ / "reg").string(), &registry, &error), S_OK) << error;
  EXPECT_EQ(registry.entries().size(), 8u);
}

}  // namespace
}  // namespace com
