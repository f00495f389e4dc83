// Comparison runs with fake servers on both sides: equal answers, different
// answers side by side, and a side whose server cannot be created.
#include "console/program/compare.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FakeServer;
using testing::FormHarness;
using testing::Reply;

// Fixture with two fake servers, `a` and `b`, primed with the same answers, so any difference
// between the sides comes only from what a test changes afterwards.
class Comparison : public ::testing::Test {
 protected:
  // Each server lists two companies for GetFirme and answers SetNumeFirma with status 0 plus the
  // message "Firma blocata", which the panel test below finds in the panel.
  Comparison() : a(FakeServer::Create()), b(FakeServer::Create()) {
    for (FakeServer* s : {a.Get(), b.Get()}) {
      s->On("GetFirme", Reply().List("Firme", {"Alfa SA", "Beta SRL"}));
      s->On("SetNumeFirma", Reply().Long("Status", 0)).Messages({"Firma blocata"});
    }
  }

  // In-process gives `a`, local gives `b`, remote cannot be created.
  ConnectorMaker Maker() {
    // The maker is called once per side with that side's choice and call sink; `*choice` is read
    // inside `create`, at creation time, so a script's "server" line that changes the choice
    // redirects the side's later creations.
    return [this](const ServerChoice* choice, vostel::CallSink sink) {
      auto create = [this, choice, sink]() -> com::ComPtr<IVostelObject> {
        // Throwing here makes a Remote side take the "server cannot be created" path tested below.
        if (*choice == ServerChoice::Remote) throw com::Error("The RPC server is unavailable");
        FakeServer* server = *choice == ServerChoice::Local ? b.Get() : a.Get();
        // The tracing wrapper sends the side's calls to `sink`.
        return vostel::MakeTracingObject(com::ComPtr<IVostelObject>(server), sink);
      };
      // Both entries create the same way; the second ignores its string argument.
      return ServerConnector{create, [create](std::string_view) { return create(); }};
    };
  }

  // `text` is parsed under the name road.vscript, which shows up in the report header and in error
  // lines; the result is the comparison's exit status.
  int Compare(ServerChoice left, ServerChoice right, const std::string& text) {
    std::istringstream in(text);
    Script script = ParseScript(in, "road.vscript");
    return RunComparison(script, harness.Config(), {left, right}, Maker(), out, err);
  }

  FormHarness harness;  // for its settings
  com::ComPtr<FakeServer> a, b;
  std::ostringstream out, err;
};

// Road shared by the first three tests: fetch the companies, pick Alfa SA, call SetNumeFirma,
// print the panel.
constexpr const char* kRoad =
    "click GetFirme\n"
    "select LFirme Alfa SA\n"
    "click SetNumeFirma\n"
    "panel\n";

// Equal answers give status 0; no "!" anywhere means no line was flagged, and each server took
// SetNumeFirma once, so both sides ran the whole road.
TEST_F(Comparison, EqualAnswersDifferOnlyInTheirTimes) {
  EXPECT_EQ(Compare(ServerChoice::InProcess, ServerChoice::Local, kRoad), 0) << out.str() << err.str();
  std::string text = out.str();
  EXPECT_TRUE(text.starts_with("compare road.vscript: A = inprocess, B = local\nline 1: click GetFirme\n    GetFirme"))
      << text;
  EXPECT_NE(text.find("line 3: click SetNumeFirma\n    SetNumeFirma"), std::string::npos) << text;
  EXPECT_NE(text.find(" ms | B "), std::string::npos) << text;
  EXPECT_EQ(text.find("!"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("no differences but the times\n")) << text;
  EXPECT_EQ(a->CountOf("SetNumeFirma"), 1);
  EXPECT_EQ(b->CountOf("SetNumeFirma"), 1);
}

// `b` now lists Gamma instead of Beta SRL and fails SetNumeFirma, so the status is 1 and each
// mismatch is flagged with "!".
TEST_F(Comparison, DifferentOutsBoxesAndPanelsAreShownSideBySide) {
  b->Forget("GetFirme");
  b->On("GetFirme", Reply().List("Firme", {"Alfa SA", "Gamma"}));
  b->Forget("SetNumeFirma");
  b->On("SetNumeFirma", Reply::Failure(E_FAIL, "Firma inexistenta"));
  EXPECT_EQ(Compare(ServerChoice::InProcess, ServerChoice::Local, kRoad), 1);
  std::string text = out.str();
  EXPECT_NE(text.find("  ! GetFirme"), std::string::npos) << text;
  // Long texts wrap within their column.
  EXPECT_NE(text.find("  ! call differs\n    call 1 GetFirme() -> 0x00000000 Firme=[0..1] BSTR{\"Alfa SA | call 1 "
                      "GetFirme() -> 0x00000000 Firme=[0..1] BSTR{\"Alfa SA\n    \", \"Beta SRL\"}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| \", \"Gamma\"}\n"), std::string::npos) << text;
  // GetErori was called on side A only; side B shows "no call" in its column.
  EXPECT_NE(text.find("  ! GetErori                                     A      "), std::string::npos) << text;
  EXPECT_NE(text.find(" | B    no call\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  ! output (boxes and printed lines) differs\n"), std::string::npos) << text;
  EXPECT_NE(text.find("| error: Firma inexistenta"), std::string::npos) << text;
  EXPECT_NE(text.find("  ! panel differs\n    Firma blocata"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(" differences\n")) << text;
}

TEST_F(Comparison, ASideWhoseServerCannotBeCreatedIsNamedAndTheOtherRuns) {
  EXPECT_EQ(Compare(ServerChoice::InProcess, ServerChoice::Remote, kRoad), 1);
  EXPECT_EQ(err.str(),
            "vostelcl: compare: side B (remote) failed: the server cannot be created: The RPC server is unavailable\n"
            "side B (remote): vostelcl: road.vscript:2: no item \"Alfa SA\" in LFirme\n");
  EXPECT_EQ(a->CountOf("SetNumeFirma"), 1) << "side A ran";
  EXPECT_NE(out.str().find("  ! output (boxes and printed lines) differs"), std::string::npos) << out.str();
}

// The script's "server local" line switches side A (in-process) to `b`, so `b` gets both sides'
// GetFirme calls and `a` gets none.
TEST_F(Comparison, AScriptServerLineSwitchesTheSideItRunsOn) {
  EXPECT_EQ(Compare(ServerChoice::InProcess, ServerChoice::Local, "server local\nclick GetFirme\n"), 0) << out.str();
  EXPECT_EQ(a->CountOf("GetFirme"), 0);
  EXPECT_EQ(b->CountOf("GetFirme"), 2);
}

}  // namespace
}  // namespace console
