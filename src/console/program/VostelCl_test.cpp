// The built program, end to end: vostelcl --headless against the reference
// server registered in a registry of the test's own, with HOME and the XDG
// folders in a temporary folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The build folder: from the environment, which the test main fills with
    // the one this test was built in unless it is set already.
    const char* binary = std::getenv("VOSTEL_BINARY_DIR");
    if (!binary || !*binary) GTEST_SKIP() << "VOSTEL_BINARY_DIR is not set";
    bin_ = fs::path(binary) / "bin";
    library_ = fs::path(binary) / "lib" / "libVostelServer.so";
    if (!fs::exists(bin_ / "vostelcl")) GTEST_SKIP() << "vostelcl is not built";
    char pattern[] = "/tmp/vostelcl-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }

  // Registers the reference server library, or skips when it is not built.
  void RegisterServer() {
    if (!fs::exists(library_) || !fs::exists(bin_ / "vostel-regsvr"))
      GTEST_SKIP() << "the reference server library or vostel-regsvr is not built";
    Result r = Run(bin_ / "vostel-regsvr", library_.string(), "");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  Result Run(const fs::path& program, const std::string& args, const std::string& input) {
    std::ofstream(home_ / "stdin") << input;
    std::string command = "env HOME='" + home_.string() + "' XDG_CONFIG_HOME='" + (home_ / "config").string() +
                          "' XDG_DATA_HOME='" + (home_ / "data").string() + "' VOSTEL_COM_REGISTRY='" +
                          (home_ / "registry").string() + "' LC_ALL=C.UTF-8 '" + program.string() + "' " + args +
                          " < '" + (home_ / "stdin").string() + "' > '" + (home_ / "stdout").string() + "' 2> '" +
                          (home_ / "stderr").string() + "'";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(home_ / "stdout"), ReadAll(home_ / "stderr")};
  }
  Result Console(const std::string& args, const std::string& script) {
    return Run(bin_ / "vostelcl", args, script);
  }

  fs::path bin_;
  fs::path library_;
  fs::path home_;
};

TEST_F(Program, CompaniesAndMonthsAgainstTheReferenceServer) {
  RegisterServer();
  Result r = Console("--headless --trace",
                     "click GetFirme\n"
                     "list LFirme\n"
                     "select LFirme #0\n"
                     "click GetLuni\n"
                     "list LLuni\n"
                     "select LLuni #0\n"
                     "click SetNumeFirma\n"
                     "click SetLunaLucru\n"
                     "panel\n"
                     "cursor\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = SplitLines(r.out);
  ASSERT_GE(out.size(), 1u) << r.out;
  // list LFirme N selected -1, then N companies in sorted order.
  int companies = 0;
  ASSERT_EQ(std::sscanf(out[0].c_str(), "list LFirme %d selected -1", &companies), 1) << r.out;
  ASSERT_GT(companies, 0);
  std::vector<std::string> names(out.begin() + 1, out.begin() + 1 + companies);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << r.out;
  const std::string& months = out[1 + companies];
  EXPECT_TRUE(months.starts_with("list LLuni ") && months.ends_with(" selected -1")) << r.out;
  EXPECT_EQ(out[out.size() - 2], "panel 0") << "company and month were accepted:\n" << r.out;
  EXPECT_EQ(out.back(), "cursor crDefault");
  EXPECT_NE(r.err.find("call 1 GetFirme() -> 0x00000000 Firme=["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("call 2 GetLuni(\"" + names[0] + "\") -> 0x00000000"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("call 4 SetLunaLucru("), std::string::npos) << r.err;
}

// The demo that ./run.sh runs without a display: the whole import road on the
// shipped samples, every run passing its check.
TEST_F(Program, TheDemoScriptRunsTheImportRoad) {
  RegisterServer();
  const char* source = std::getenv("VOSTEL_SOURCE_DIR");
  ASSERT_TRUE(source && *source) << "VOSTEL_SOURCE_DIR is not set";
  const fs::path demo = fs::path(source) / "scripts" / "demo.vscript";
  Result r = Console("--headless --script '" + demo.string() + "'", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("error: "), std::string::npos) << r.out;
  size_t passed = 0;
  for (const std::string& line : SplitLines(r.out)) passed += line == "Date valide";
  EXPECT_EQ(passed, 9u) << r.out;
  EXPECT_TRUE(fs::exists(home_ / "data/vostel/drives/c/vostelcl.txt"));
}

TEST_F(Program, WithoutARegisteredServerTheStartErrorIsShownAndTheFormWorks) {
  Result r = Console("--headless",
                     "click SetNumeFirma\n"
                     "click Button44\n"
                     "type Erori still here\n"
                     "panel\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = SplitLines(r.out);
  ASSERT_EQ(out.size(), 5u) << r.out;
  EXPECT_TRUE(out[0].starts_with("error: ")) << out[0];
  EXPECT_NE(out[0].find(", ClassID: {9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}"), std::string::npos) << out[0];
  EXPECT_EQ(out[1], "error: List index out of bounds (-1)");
  EXPECT_EQ(out[2], "error: The document server is not connected (use AllocVostel)");
  EXPECT_EQ(out[3], "panel 1");
  EXPECT_EQ(out[4], "still here");
}

TEST_F(Program, SavesThePanelIntoTheFolderOfDriveC) {
  std::ofstream(home_ / "settings.ini") << "[Text]\nAnsiCodePage=1250\n";
  Result r = Console("--headless --settings '" + (home_ / "settings.ini").string() + "'",
                     "type Erori \xC8\x9B" "ar\xC4\x83\n"
                     "click SAVETOFILE\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(home_ / "data/vostel/drives/c/vostelcl.txt"), "?ar\xE3\r\n");
}

TEST_F(Program, TheDriveFoldersHoldTheSamplesOfTheBuiltInPaths) {
  Result r = Console("--headless", "");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* path : {"c/comenzi.txt", "c/incasari.txt", "c/BonConsum_293.txt", "c/transfer_505.txt",
                           "e/retur.txt", "e/monetar.txt", "c/NC.TXT", "e/PLATI.TXT"})
    EXPECT_TRUE(fs::exists(home_ / "data/vostel/drives" / path)) << path;
}

TEST_F(Program, ScriptErrorsExitWithTwo) {
  Result r = Console("--headless", "click GetFirme\nfrobnicate\nclick GetFirme\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("vostelcl: line 2: unknown command: frobnicate"), std::string::npos) << r.err;
}

TEST_F(Program, SettingsFileProblems) {
  Result missing = Console("--headless --settings '" + (home_ / "none.ini").string() + "'", "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Cannot read the settings file " + (home_ / "none.ini").string()), std::string::npos)
      << missing.err;

  std::ofstream(home_ / "odd.ini") << "[Server]\nRemoteMachine=127.0.0.1\nColour=blue\n";
  Result unknown = Console("--headless --settings '" + (home_ / "odd.ini").string() + "'", "cursor\n");
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.out.substr(unknown.out.find("cursor")), "cursor crDefault\n");
  EXPECT_NE(unknown.err.find("odd.ini:3: unknown setting Colour in [Server] ignored"), std::string::npos)
      << unknown.err;
}

TEST_F(Program, HelpVersionAndUnknownOptions) {
  Result help = Console("--help", "");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  Result version = Console("--version", "");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("vostelcl ")) << version.out;
  Result bad = Console("--colour", "");
  EXPECT_EQ(bad.status, 2);
}

}  // namespace
