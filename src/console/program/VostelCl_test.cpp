// The built program, end to end: vostelcl --headless against the reference
// server registered in a registry of the test's own, with HOME and the XDG
// folders in a temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>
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

// A script of the source tree's scripts folder (the test main sets
// VOSTEL_SOURCE_DIR for every test program).
fs::path ScriptPath(const std::string& name) {
  // Without VOSTEL_SOURCE_DIR the path is relative: "scripts/<name>" under the working directory.
  const char* source = std::getenv("VOSTEL_SOURCE_DIR");
  return fs::path(source ? source : "") / "scripts" / name;
}

// The whole file, byte for byte; a file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// getline drops each '\n' but keeps any '\r'; a final newline adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `status` is the exit status, or -1 when the process did not exit normally.
struct Result {
  int status;
  std::string out;
  std::string err;
};

class Program : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder from mkdtemp, which replaces the X's; it serves as
  // HOME, the XDG folders, the registry and the place of every redirected stream.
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
  // `home_` is still empty when SetUp skipped before mkdtemp; removal errors are ignored.
  void TearDown() override {
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }

  // Registers the reference server library, or skips when it is not built.
  void RegisterServer() {
    // Registers into this test's registry only, since Run points VOSTEL_COM_REGISTRY into `home_`.
    if (!fs::exists(library_) || !fs::exists(bin_ / "vostel-regsvr"))
      GTEST_SKIP() << "the reference server library or vostel-regsvr is not built";
    Result r = Run(bin_ / "vostel-regsvr", library_.string(), "");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The input goes through a file, so the program reads it to its end and then sees end of file.
  // Paths of the test are single-quoted, but `args` is inserted as it is, so callers quote their
  // own paths. Output and error are redirected to files and read back.
  Result Run(const fs::path& program, const std::string& args, const std::string& input) {
    std::ofstream(home_ / "stdin") << input;
    std::string command = "env HOME='" + home_.string() + "' XDG_CONFIG_HOME='" + (home_ / "config").string() +
                          "' XDG_DATA_HOME='" + (home_ / "data").string() + "' VOSTEL_COM_REGISTRY='" +
                          (home_ / "registry").string() + "' VOSTEL_SERVER_DB=':memory:' LC_ALL=C.UTF-8 '" + program.string() + "' " + args +
                          " < '" + (home_ / "stdin").string() + "' > '" + (home_ / "stdout").string() + "' 2> '" +
                          (home_ / "stderr").string() + "'";
    int raw = std::system(command.c_str());
    // std::system returns a wait status; WIFEXITED tells a normal exit from a signal.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(home_ / "stdout"), ReadAll(home_ / "stderr")};
  }
  // Starts vostel-server on `socket` with this test's registry and a fresh
  // store per object, and waits until it listens; returns its process id.
  pid_t StartLocalServer(const std::string& socket) {
    // Spawned with an explicit environment, so the server sees the same registry and folders as
    // the console runs of this test.
    std::vector<std::string> args = {(bin_ / "vostel-server").string(), "--socket", socket};
    std::vector<std::string> env = {"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                    "XDG_DATA_HOME=" + (home_ / "data").string(),
                                    "VOSTEL_COM_REGISTRY=" + (home_ / "registry").string(),
                                    "VOSTEL_SERVER_DB=:memory:", "LC_ALL=C.UTF-8"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    // Returns -1 when the spawn fails, which the caller's ASSERT_GT catches.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    // Polls every 20 ms, at most 1500 times, i.e. up to 30 s; the process id comes back even when
    // the socket never appeared.
    for (int i = 0; i < 1500 && !fs::exists(socket); ++i) ::usleep(20000);
    return pid;
  }
  // Sends SIGTERM and waits, so no stopped server is left unreaped; ids 0 and below are ignored.
  static void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  // Runs the console with `script` as its standard input.
  Result Console(const std::string& args, const std::string& script) {
    return Run(bin_ / "vostelcl", args, script);
  }

  fs::path bin_;
  fs::path library_;
  fs::path home_;
};

// Standard output holds, in order, the "list LFirme N selected -1" line with N company names, the
// months line, then "panel 0" and the cursor; the trace on standard error numbers the calls, and
// call 2 must ask for the months of the first listed company.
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
  // sscanf returns 1 only when the count was read, which sizes the name slice that follows.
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
  // The shipped demo must raise no error and print "Date valide" exactly nine times, and its save
  // must leave a file in the folder of drive C.
  RegisterServer();
  const fs::path demo = ScriptPath("demo.vscript");
  Result r = Console("--headless --script '" + demo.string() + "'", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("error: "), std::string::npos) << r.out;
  size_t passed = 0;
  for (const std::string& line : SplitLines(r.out)) passed += line == "Date valide";
  EXPECT_EQ(passed, 9u) << r.out;
  EXPECT_TRUE(fs::exists(home_ / "data/vostel/drives/c/vostelcl.txt"));
}

// No server is registered, so FormCreate's creation fails with an error naming the class id; each
// click then adds an error line in order, the second being RequireServer's not-connected message.
// "panel" prints the line count and then the typed line.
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
  // With code page 1250, the first typed character has no byte and is written as '?', the other
  // non-ASCII one becomes a single byte, and the line ends with CR LF.
  std::ofstream(home_ / "settings.ini") << "[Text]\nAnsiCodePage=1250\n";
  Result r = Console("--headless --settings '" + (home_ / "settings.ini").string() + "'",
                     "type Erori \xC8\x9B" "ar\xC4\x83\n"
                     "click SAVETOFILE\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(home_ / "data/vostel/drives/c/vostelcl.txt"), "?ar\xE3\r\n");
}

TEST_F(Program, TheDriveFoldersHoldTheSamplesOfTheBuiltInPaths) {
  // Even an empty script leaves the samples of the built-in paths in the drive folders.
  Result r = Console("--headless", "");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* path : {"c/comenzi.txt", "c/incasari.txt", "c/BonConsum_293.txt", "c/transfer_505.txt",
                           "e/retur.txt", "e/monetar.txt", "c/NC.TXT", "e/PLATI.TXT"})
    EXPECT_TRUE(fs::exists(home_ / "data/vostel/drives" / path)) << path;
}

TEST_F(Program, ScriptErrorsExitWithTwo) {
  Result r = Console("--headless", "click GetFirme\nfrobnicate\nclick GetFirme\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("vostelcl: <stdin>:2: expected a command (click, select, unselect, type, clear, dialog, panel, "
                       "list, cursor, expect, server), got \"frobnicate\""),
            std::string::npos)
      << r.err;
}

TEST_F(Program, SettingsFileProblems) {
  // A missing --settings file is fatal (status 1); an unknown key only warns with file and line
  // and the run goes on; an unknown code page is replaced by 65001, which --list-settings then
  // shows.
  Result missing = Console("--headless --settings '" + (home_ / "none.ini").string() + "'", "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Cannot read the settings file " + (home_ / "none.ini").string()), std::string::npos)
      << missing.err;

  std::ofstream(home_ / "odd.ini") << "[Server]\nRemoteMachine=127.0.0.1\nColour=blue\n";
  Result unknown = Console("--headless --settings '" + (home_ / "odd.ini").string() + "'", "cursor\n");
  EXPECT_EQ(unknown.status, 0);
  // Starts at "cursor", so lines printed before it do not matter.
  EXPECT_EQ(unknown.out.substr(unknown.out.find("cursor")), "cursor crDefault\n");
  EXPECT_NE(unknown.err.find("odd.ini:3: unknown setting Colour in [Server] ignored"), std::string::npos)
      << unknown.err;

  std::ofstream(home_ / "cp.ini") << "[Text]\nAnsiCodePage=9999\n";
  Result codePage = Console("--list-settings --settings '" + (home_ / "cp.ini").string() + "'", "");
  EXPECT_EQ(codePage.status, 0);
  EXPECT_NE(codePage.err.find("cp.ini:2: unknown code page 9999 of AnsiCodePage in [Text] ignored; using 65001"),
            std::string::npos)
      << codePage.err;
  EXPECT_NE(codePage.out.find("\nAnsiCodePage=65001\n"), std::string::npos) << codePage.out;
}

// An assertion edited so that it does not hold: the run goes on, exits with
// 1, and the report names the line.
TEST_F(Program, AFailedAssertionExitsWithOneAndTheReportNamesItsLine) {
  RegisterServer();
  std::ofstream(home_ / "road.vscript") << "click GetFirme\n"
                                          "expect error none\n"
                                          "expect list LFirme count 0\n"
                                          "select LFirme #0\n"
                                          "expect list LFirme selected #0\n";
  const std::string args = "--headless --script '" + (home_ / "road.vscript").string() + "' --report '" +
                           (home_ / "report.xml").string() + "'";
  Result r = Console(args, "");
  EXPECT_EQ(r.status, 1) << r.err;
  std::string expected_failure = (home_ / "road.vscript").string() + ":3: assertion failed: expect list LFirme count 0";
  EXPECT_NE(r.err.find(expected_failure), std::string::npos) << r.err;
  std::string report = ReadAll(home_ / "report.xml");
  EXPECT_NE(report.find("tests=\"3\" failures=\"1\" errors=\"0\""), std::string::npos) << report;
  EXPECT_NE(report.find("name=\"line 3: expect list LFirme count 0\""), std::string::npos) << report;
  EXPECT_NE(report.find("line=\"3\""), std::string::npos) << report;
  EXPECT_NE(report.find("<failure message=\""), std::string::npos) << report;
  EXPECT_NE(report.find("name=\"line 5: expect list LFirme selected #0\" file="), std::string::npos)
      << "the run went on";
}

// One JSON object per call, line for line with the text trace, so both files must hold the same
// number of lines; each text line ends with its time in ms.
TEST_F(Program, TheJsonTraceCarriesATimeForEveryCall) {
  RegisterServer();
  const fs::path demo = ScriptPath("demo.vscript");
  Result r = Console("--headless --script '" + demo.string() + "' --trace-json '" + (home_ / "calls.jsonl").string() +
                         "' --trace-file '" + (home_ / "calls.txt").string() + "'",
                     "");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> json = SplitLines(ReadAll(home_ / "calls.jsonl"));
  std::vector<std::string> text = SplitLines(ReadAll(home_ / "calls.txt"));
  ASSERT_GT(json.size(), 20u);
  EXPECT_EQ(json.size(), text.size());
  for (size_t i = 0; i < json.size(); ++i) {
    EXPECT_TRUE(json[i].starts_with("{\"position\":")) << json[i];
    EXPECT_NE(json[i].find(",\"ms\":"), std::string::npos) << json[i];
    EXPECT_TRUE(json[i].ends_with("}")) << json[i];
    EXPECT_TRUE(text[i].starts_with("call ") && text[i].ends_with(" ms)")) << text[i];
  }
}

// The first three runs have no --headless, so they would reach the display check in RunWindow;
// finding no "display" in the error shows they stopped before it. The report needs --headless to
// be accepted at all.
TEST_F(Program, FilesThatCannotBeWrittenStopTheStartBeforeTheWindow) {
  for (const char* option : {"--record", "--trace-file", "--trace-json"}) {
    Result r = Console(std::string(option) + " /nonexistent/x.txt", "");
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find("vostelcl: cannot write the "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/nonexistent/x.txt: No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("display"), std::string::npos) << "said before the window: " << r.err;
  }
  Result report = Console("--headless --report /nonexistent/r.xml", "");
  EXPECT_EQ(report.status, 2);
  EXPECT_NE(report.err.find("cannot write the report file /nonexistent/r.xml"), std::string::npos) << report.err;
}

// A headless run recorded and replayed gives the same panel.
TEST_F(Program, AHeadlessRecordReplaysToTheSamePanel) {
  // The recorded script holds no printing commands, so replaying it prints nothing; the record fed
  // again with "panel" appended must show the same last panel as the first run.
  RegisterServer();
  const std::string record = (home_ / "session.vscript").string();
  Result first = Console("--headless --record '" + record + "'",
                         "click GetFirme\nselect LFirme #0\nclick GetLuni\nselect LLuni #0\nclick SetNumeFirma\n"
                         "click SetLunaLucru\ntype Erori by hand\npanel\n");
  ASSERT_EQ(first.status, 0) << first.err;
  Result replay = Console("--headless --script '" + record + "'", "");
  ASSERT_EQ(replay.status, 0) << replay.err;
  std::string panel = first.out.substr(first.out.rfind("panel "));
  EXPECT_EQ(replay.out, "") << "the record holds no printing commands";
  Result again = Console("--headless", ReadAll(record) + "panel\n");
  EXPECT_EQ(again.out.substr(again.out.rfind("panel ")), panel);
}

// The recorded and annotated demo passes its own assertions against the
// reference server.
TEST_F(Program, TheRecordedDemoHoldsAgainstTheReferenceServer) {
  // The shipped recorded demo must pass each of its assertions: no failures and no errors in the
  // report.
  RegisterServer();
  const fs::path demo = ScriptPath("demo-recorded.vscript");
  Result r = Console("--headless --script '" + demo.string() + "' --report '" + (home_ / "demo.xml").string() + "'", "");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(ReadAll(home_ / "demo.xml").find("failures=\"0\" errors=\"0\""), std::string::npos);
}

// The in-process and the local reference server, each object on a fresh
// store, over the demo road: nothing differs but the times.
TEST_F(Program, InProcessAndLocalServersAnswerTheDemoAlike) {
  // Registers a local server for the class id on a socket of this test, starts it, and compares
  // the demo run in process against it; the output must end with the no-differences line and hold
  // no "!".
  RegisterServer();
  const std::string socket = (home_ / "server.sock").string();
  Result reg = Run(bin_ / "vostel-regsvr", "--local-server '{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}' '" + socket + "'", "");
  ASSERT_EQ(reg.status, 0) << reg.err;
  pid_t server = StartLocalServer(socket);
  ASSERT_GT(server, 0);
  const fs::path demo = ScriptPath("demo.vscript");
  Result r = Console("--headless --compare inprocess local --script '" + demo.string() + "'", "");
  // Stopped before the assertions, so a failing check leaves no server running.
  StopProcess(server);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with("no differences but the times\n")) << r.out;
  EXPECT_EQ(r.out.find("!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    SendDocFile"), std::string::npos) << r.out;
  // Side B cannot be created once nothing is registered for it: said, and A still runs.
  Result u = Run(bin_ / "vostel-regsvr", "--local-server '{9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}' /u", "");
  ASSERT_EQ(u.status, 0) << u.err;
  Result one = Console("--headless --compare inprocess local", "click GetFirme\nlist LFirme\n");
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("vostelcl: compare: side B (local) failed: the server cannot be created: "), std::string::npos)
      << one.err;
  EXPECT_NE(one.out.find("call 1 GetFirme() -> 0x00000000"), std::string::npos) << "side A ran:\n" << one.out;
}

// --help and --version exit with 0; an unknown option exits with 2.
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
