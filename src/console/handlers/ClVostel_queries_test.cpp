// List queries and long-running list queries against the fake server: every
// button's operation and inputs from the fake's call log, which of the two
// lists reaches the panel, what an error leaves behind, and the wait cursor.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "console/handlers/server_call.h"
#include "console/testing/form_harness.h"
#include "console/testing/reference_server_form.h"
#include "server/object/vostel_object.h"

namespace console {
namespace {

using testing::FakeServer;
using testing::FormHarness;
using testing::Reply;
using testing::StringArray;
using Lines = std::vector<std::string>;

// --- What the buttons must send ---------------------------------------------

struct Expected {
  // The control name the harness clicks; in several rows it differs from the operation the click
  // sends, e.g. Button2 sends GetPretArt and getInfoCmdBon sends GetInfocmdBon, so the two columns
  // are kept apart.
  const char* button;
  // The name the fake must log as the first call, spelled exactly as logged, and the name each
  // Situation programs its reply for.
  const char* operation;
  // Compared with the position field of the first logged call, so two operations with the same
  // name but a different position would not pass.
  int position;
  Lines ins;  // as the call log shows them: texts quoted, numbers plain
};

// gtest prints parameters through this, so failure messages name a row by its button alone.
std::ostream& operator<<(std::ostream& out, const Expected& e) { return out << e.button; }

// Every row is crossed with every Situation below, and the same rows are reused for the
// disconnected check and the reference-server sweep. The quoted sample inputs such as "RO 1234567"
// are the defaults that the QuerySettings tests override.
const Expected kTemplateButtons[] = {
    {"GetParteneri", "GetParteneri", 9, {}},
    {"GetSoldPart", "GetSoldPart", 12, {"\"RO 1234567\""}},
    {"GetListaPers", "GetListaPers", 13, {}},
    {"GetDetaliisold", "GetDetaliisold", 14, {"\"RO 1234567\""}},
    {"GetListaGest", "GetListaGest", 15, {}},
    {"Button2", "GetPretArt", 20, {"\"ART1\"", "\"CLI\""}},
    {"Button4", "Getclaseart", 21, {}},
    {"Button5", "getcatpret", 22, {}},
    {"Button6", "getlistartcatpret", 23, {}},
    {"GetArticole", "GetArticole", 25, {}},
    {"getlistacarnete", "getlistacarnete", 27, {}},
    {"Button7", "getlistaincasari", 29, {"2001", "1", "2004", "2", "0"}},
    {"Button24", "GetInfoComenzi", 52, {}},
    {"getsolduri", "getsolduri", 53, {}},
    {"Button25", "GetVanzari", 55, {}},
    {"Button26", "getintr", 56, {}},
    {"getlistalocalitati", "getlistalocalitati", 57, {}},
    {"Button28", "GETOFERTE", 59, {}},
    {"Button29", "GetInfoBon", 60, {"10"}},
    {"Button30", "GetInfoBonExt", 61, {"17", "10"}},
    {"Button31", "GetInfoIesiri", 62, {"23"}},
    {"GetInfoIesiriExt", "GetInfoIesiriExt", 63, {"2", "11"}},
    {"Button34", "GetListadelegati", 68, {}},
    {"Button37", "GetListaOferte", 70, {}},
    {"Button40", "GetListaBanci", 78, {}},
    {"Button41", "GetTranzactiiInCurs", 81, {}},
    {"GETCMDFURN", "GETCMDFURN", 87, {}},
    {"GETINVENTORYORDERS", "GETINVENTORYORDERS", 91, {"\"BUC\""}},
    {"bgetdeliveryorders", "GetDeliveryOrders", 102, {}},
    {"GetListaCarneteExt", "GetListaCarneteExt", 104, {}},
    {"GetInfoCmdNefacturate", "GetInfoCmdNefacturate", 105, {}},
    {"GetNomLocalitati", "GetNomLocalitati", 106, {}},
    {"GetMonede", "GetMonede", 107, {}},
    {"GETPRODUCTS", "GETPRODUCTS", 110, {"\"11.07.2010 14:30:36\""}},
    {"Button10", "GetInfoCmdSub", 112, {}},
    {"getInfoCmdBon", "GetInfocmdBon", 116, {"6231"}},
    {"GetInfoCmdBonuri", "GetInfoCmdBonuri", 117, {"16"}},
    {"getniratr", "GetNirAtr", 121, {}},
    {"getstociniamb", "GetStocInitialAmbalaj", 127, {"2013", "2"}},
    {"GetMisdacriAmbalaje", "GetMiscarriAmbalaje", 128, {"2013", "1", "2013", "1"}},
    {"Button18", "GetUM", 169, {}},
};

// --- The list query routine over every row -----------------------------------

const Lines kRows = {"row one", "row two", "row three"};
// Kept different from kRows, so a panel equal to kMessages proves that the rows were dropped and
// only the GetErori answer was shown.
const Lines kMessages = {"Eroare 1", "Eroare 2"};

// One situation of a click, and what the panel, the calls after the query
// and the error box must show then.
struct Situation {
  // Joined to the button name to form the test name, so it holds only letters.
  const char* name;
  // Programs the fake before the click; it takes the operation name so one situation fits every
  // button.
  std::function<void(FakeServer&, const char* operation)> program;
  // The exact panel lines after the click; the line appended to Erori beforehand appears in none
  // of them.
  Lines panel;
  Lines callsAfter;  // the calls after the query itself
  // What h.Errors() must hold, for example the text of a failed call.
  Lines errors;
};

// Status 0 lets the rows through; the situations and tests use the nonzero values 1, -1, 2, 3 and
// 7, and each of them makes the click ask for GetErori instead.
Reply ListAnswer(LONG status, com::Variant list) { return Reply().Long("Status", status).Value("Lista", std::move(list)); }

// Status 0 with rows, no Lista, and an empty array with low bound 3 (so its high bound is below
// it) each leave GetErori unasked; nonzero status asks for it; failures reach the error box
// instead of the panel.
const Situation kSituations[] = {
    {"RowsWithBoundsOneToThree",
     [](FakeServer& s, const char* op) {
       // The rows start at index 1, so the reader must follow the array's own bounds. Messages are
       // programmed too, yet callsAfter is empty: status 0 must not fetch them.
       s.On(op, ListAnswer(0, StringArray(kRows, 1))).Messages(kMessages);
     },
     kRows, {}, {}},
    {"NoArray",
     [](FakeServer& s, const char* op) { s.On(op, Reply().Long("Status", 0)).Messages(kMessages); },
     {}, {}, {}},
    {"HighBoundBelowLowBound",
     [](FakeServer& s, const char* op) { s.On(op, ListAnswer(0, StringArray({}, 3))).Messages(kMessages); },
     {}, {}, {}},
    {"StatusOneDropsTheRows",
     [](FakeServer& s, const char* op) { s.On(op, ListAnswer(1, StringArray(kRows))).Messages(kMessages); },
     kMessages, {"GetErori"}, {}},
    {"StatusMinusOneDropsTheRows",
     [](FakeServer& s, const char* op) { s.On(op, ListAnswer(-1, StringArray(kRows))).Messages(kMessages); },
     kMessages, {"GetErori"}, {}},
    {"MessagesThatAreNoArray",
     [](FakeServer& s, const char* op) {
       // GetErori answers with a single text instead of a list, which must leave the panel empty
       // without any error.
       s.On(op, ListAnswer(7, StringArray(kRows))).On("GetErori", Reply().Text("Erori", "un singur text"));
     },
     {}, {"GetErori"}, {}},
    {"FailingCall",
     [](FakeServer& s, const char* op) {
       // A failed call reports its message and asks for nothing more, not even GetErori.
       s.On(op, Reply::Failure(E_FAIL, "Baza de date inaccesibila")).Messages(kMessages);
     },
     {}, {}, {"Baza de date inaccesibila"}},
    {"FailingGetErori",
     [](FakeServer& s, const char* op) {
       // The rows arrive with status 1, but GetErori fails: its text goes to the error box and
       // neither list reaches the panel.
       s.On(op, ListAnswer(1, StringArray(kRows))).On("GetErori", Reply::Failure(E_FAIL, "Server oprit"));
     },
     {}, {"GetErori"}, {"Server oprit"}},
};

// Lets gtest print a situation by its name.
std::ostream& operator<<(std::ostream& out, const Situation& s) { return out << s.name; }

// Each instance holds one button row and one situation.
class TemplateTest : public ::testing::TestWithParam<std::tuple<Expected, Situation>> {};

TEST_P(TemplateTest, ShowsExactlyOneListAfterClearingThePanel) {
  const auto& [button, situation] = GetParam();
  FormHarness h;
  // Stale content the click must remove, since every expected panel lacks this line.
  h.Form().Erori->Append("line of the previous query");
  // The fake is programmed before the click, because the click calls it synchronously.
  situation.program(h.Local(), button.operation);
  h.Click(button.button);

  EXPECT_EQ(h.Panel(), situation.panel);
  EXPECT_EQ(h.Errors(), situation.errors);
  // h.Messages() must stay empty in every situation, including the failing ones.
  EXPECT_TRUE(h.Messages().empty());
  // The expected log is the query itself followed by the situation's follow-up calls, e.g.
  // {"GetPretArt", "GetErori"} for Button2 with status 1.
  Lines calls{button.operation};
  calls.insert(calls.end(), situation.callsAfter.begin(), situation.callsAfter.end());
  EXPECT_EQ(h.Local().CallNames(), calls);
  // Stops here so the [0] indexing below never runs on an empty log.
  ASSERT_FALSE(h.Local().Calls().empty());
  EXPECT_EQ(h.Local().Calls()[0].position, button.position);
  EXPECT_EQ(h.Local().Calls()[0].ins, button.ins);
  EXPECT_TRUE(h.Cursors().empty()) << "the list queries show no wait cursor";
}

// Combine yields every (button, situation) pair.
INSTANTIATE_TEST_SUITE_P(ListQueries, TemplateTest,
                         ::testing::Combine(::testing::ValuesIn(kTemplateButtons), ::testing::ValuesIn(kSituations)),
                         [](const auto& info) {
                           // Gives names such as "Button2_FailingCall"; every pair's name must be
                           // unique, which holds because the button and situation names are
                           // distinct.
                           return std::string(std::get<0>(info.param).button) + "_" + std::get<1>(info.param).name;
                         });

// Buttons of every kind through the empty server reference: the panel is
// cleared, nothing is sent, and the error box says why.
TEST(Queries, EveryQueryButtonEndsAtTheEmptyServerReferenceWithThePanelCleared) {
  // The template buttons plus the buttons outside the routine; getnextnumar is left out because
  // its own test shows it reports nothing without a server.
  Lines buttons;
  for (const Expected& e : kTemplateButtons) buttons.push_back(e.button);
  for (const char* b : {"Button23", "getincasarifactura", "JAQ", "Button19", "GetDispozitiiDeLivrare", "getstocart",
                        "GetReceptii", "getnomarticole", "Button22"})
    buttons.push_back(b);
  // A fresh harness per button, so no earlier click leaves state behind.
  for (const std::string& button : buttons) {
    // Adds the button name to every failure inside this iteration.
    SCOPED_TRACE(button);
    FormHarness h;
    // The server reference is dropped before the old line is appended, so the query click itself
    // must clear that line.
    h.Click("Button42");  // "Vostel = nil;"
    h.Form().Erori->Append("old line");
    h.Click(button);
    EXPECT_TRUE(h.Panel().empty());
    EXPECT_EQ(h.Errors(), Lines{std::string(kNotConnectedMessage)});
    EXPECT_TRUE(h.Local().Calls().empty());
    // Even the buttons that show the wait cursor must end on the default one when they stop early.
    EXPECT_EQ(h.Cursor(), ui::crDefault);
  }
}

TEST(Queries, ANullRowEndsTheQueryAfterTheRowsBeforeIt) {
  // A VARIANT vector with bounds 0..2; the third element becomes VT_NULL, which a row cannot hold.
  com::SafeArray a = com::SafeArray::CreateVector(VT_VARIANT, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    com::Variant v("row " + std::to_string(i));
    if (i == 2) {
      // The string is released before the type tag is overwritten; changing vt alone would leave
      // the text behind.
      v.Clear();
      v.Get().vt = VT_NULL;
    }
    ASSERT_EQ(a.Put(i, &v.Get()), S_OK);
  }
  FormHarness h;
  // Only the operation is programmed; everything else falls back to the fake's defaults.
  h.Local().On("GetParteneri", ListAnswer(0, com::Variant(std::move(a))));
  h.Click("GetParteneri");
  // Rows 0 and 1 stay in the panel: the null ends the query without undoing what was already
  // appended, and it reports exactly one error.
  EXPECT_EQ(h.Panel(), (Lines{"row 0", "row 1"}));
  EXPECT_EQ(h.Errors().size(), 1u);
}

// --- Sample inputs are settings ------------------------------------------------

TEST(QuerySettings, TheFiscalCodeIsOneSettingForBothPartnerBalanceQueries) {
  // Settings are (section, key, value) triples handed to the harness before the form exists.
  testing::HarnessOptions options;
  options.settings = {{"Queries", "CodFiscal", "RO 7654321"}};
  FormHarness h(std::move(options));
  // One CodFiscal key feeds both buttons, so both calls must carry the same changed value.
  h.Click("GetSoldPart");
  h.Click("GetDetaliisold");
  EXPECT_EQ(h.Local().Last("GetSoldPart").ins, Lines{"\"RO 7654321\""});
  EXPECT_EQ(h.Local().Last("GetDetaliisold").ins, Lines{"\"RO 7654321\""});
}

TEST(QuerySettings, InputsFollowTheirSettings) {
  FormHarness h;
  // Set after the harness is built and still effective, so the inputs are read from the settings
  // on each click.
  h.Config().Set("Queries", "GetPretArt.Articol", "ART9");
  // A negative number is accepted and sent as plain text, "-4".
  h.Config().Set("Queries", "GetInfoBonExt.Gestiune", "-4");
  // An empty setting is still sent, as the empty quoted text, and not skipped.
  h.Config().Set("Queries", "getincasarifactura.Factura", "");
  // Changes the third input of Button22's GetIstoricvanzari from its default 2 (see the sales
  // history test) to 11.
  h.Config().Set("Queries", "GetIstoricvanzari.Luna", "11");
  h.Click("Button2");
  h.Click("Button30");
  h.Click("getincasarifactura");
  h.Click("Button22");
  EXPECT_EQ(h.Local().Last("GetPretArt").ins, (Lines{"\"ART9\"", "\"CLI\""}));
  EXPECT_EQ(h.Local().Last("GetInfoBonExt").ins, (Lines{"17", "-4"}));
  EXPECT_EQ(h.Local().Last("getincasarifactura").ins, (Lines{"2011", "7", "1", "0", "\"\""}));
  EXPECT_EQ(h.Local().Last("GetIstoricvanzari").ins, (Lines{"502", "2004", "11"}));
  // None of these values is refused.
  EXPECT_TRUE(h.Errors().empty());
}

TEST(QuerySettings, ANumberSettingThatIsNoNumberEndsTheClickBeforeAnythingIsSent) {
  FormHarness h;
  // A number setting that is not an integer: the click must stop before any call, yet still clear
  // the old line.
  h.Config().Set("Queries", "GetInfoBon.Bon", "zece");
  h.Form().Erori->Append("old line");
  h.Click("Button29");
  EXPECT_TRUE(h.Panel().empty());
  // The message names the section, the key and the rejected value.
  EXPECT_EQ(h.Errors(), Lines{"[Queries] GetInfoBon.Bon: 'zece' is not a valid integer value"});
  EXPECT_TRUE(h.Local().Calls().empty());
}

// --- The three buttons that leave the routine ---------------------------------

TEST(Button23, SetsThePartnerThenListsTheOrders) {
  FormHarness h;
  // Messages are programmed, but status 0 must keep GetErori unasked.
  h.Local().On("GetComenziNefacturate", ListAnswer(0, StringArray(kRows))).Messages(kMessages);
  h.Form().Erori->Append("old line");
  h.Click("Button23");
  // The partner is set first; the order of the two calls is part of what is checked.
  EXPECT_EQ(h.Local().CallNames(), (Lines{"SetParamComenziNefacturate", "GetComenziNefacturate"}));
  EXPECT_EQ(h.Local().Last("SetParamComenziNefacturate").ins, Lines{"165843"});
  EXPECT_EQ(h.Local().Last("GetComenziNefacturate").position, 51);
  EXPECT_EQ(h.Panel(), kRows);
}

TEST(Button23, AFailingStatusShowsOnlyTheMessages) {
  FormHarness h;
  // Status 3 adds GetErori to the log and puts only its messages in the panel.
  h.Local().On("GetComenziNefacturate", ListAnswer(3, StringArray(kRows))).Messages(kMessages);
  h.Click("Button23");
  EXPECT_EQ(h.Local().CallNames(), (Lines{"SetParamComenziNefacturate", "GetComenziNefacturate", "GetErori"}));
  EXPECT_EQ(h.Panel(), kMessages);
}

TEST(Button23, AFailingPartnerSettingLeavesThePanelEmptyAndAsksForNoOrders) {
  FormHarness h;
  // The orders reply is programmed as well, so its absence from the log proves the click stopped
  // after the failure.
  h.Local().On("SetParamComenziNefacturate", Reply::Failure(E_FAIL, "Partener inexistent"));
  h.Local().On("GetComenziNefacturate", ListAnswer(0, StringArray(kRows)));
  h.Form().Erori->Append("old line");
  h.Click("Button23");
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Errors(), Lines{"Partener inexistent"});
  EXPECT_EQ(h.Local().CallNames(), Lines{"SetParamComenziNefacturate"});
}

TEST(Getincasarifactura, ShowsTheRowsAndNeverAsksForMessages) {
  // Runs once with rows and once with a reply lacking Lista, each on a fresh harness.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "no array" : "rows");
    FormHarness h;
    h.Local().Messages(kMessages);
    // Neither reply carries a Status value, and GetErori is never logged, so this operation does
    // not look at a status.
    h.Local().On("getincasarifactura", empty ? Reply() : Reply().Value("Lista", StringArray(kRows, 1)));
    h.Form().Erori->Append("old line");
    h.Click("getincasarifactura");
    EXPECT_EQ(h.Panel(), empty ? Lines{} : kRows);
    EXPECT_EQ(h.Local().CallNames(), Lines{"getincasarifactura"});
    EXPECT_EQ(h.Local().Last("getincasarifactura").position, 118);
    // The last input is the default invoice text "111"; the settings test shows it replaced by the
    // empty text.
    EXPECT_EQ(h.Local().Last("getincasarifactura").ins, (Lines{"2011", "7", "1", "0", "\"111\""}));
  }
}

// The failure text alone reaches the error box, and the old line is gone from the panel.
TEST(Getincasarifactura, AFailingCallLeavesThePanelEmpty) {
  FormHarness h;
  h.Local().On("getincasarifactura", Reply::Failure(E_FAIL, "Factura inexistenta"));
  h.Form().Erori->Append("old line");
  h.Click("getincasarifactura");
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Errors(), Lines{"Factura inexistenta"});
  EXPECT_EQ(h.Local().CallNames(), Lines{"getincasarifactura"});
}

// With or without the server reference, the click clears the panel, sends nothing and reports no
// error.
TEST(Getnextnumar, EmptiesThePanelAndSendsNothingEvenWithoutAServer) {
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "no server");
    FormHarness h;
    if (!connected) h.Click("Button42");
    h.Form().Erori->Append("old line");
    h.Click("getnextnumar");
    EXPECT_TRUE(h.Panel().empty());
    EXPECT_TRUE(h.Local().Calls().empty());
    EXPECT_TRUE(h.Errors().empty());
  }
}

// --- Long-running list queries --------------------------------------------------

enum class Kind { Wait, Buffered, RowsBuffered };

// Same columns as Expected plus the kind, which decides what the GetErori cursor check and the
// null-row check expect; these tests distinguish only Wait from the two buffered kinds.
struct LongExpected {
  const char* button;
  const char* operation;
  int position;
  Lines ins;
  Kind kind;
};

// Lets gtest print a row by its button.
std::ostream& operator<<(std::ostream& out, const LongExpected& e) { return out << e.button; }

// getnomarticole sends GetArticole at the same position, 25, as the GetArticole template row, but
// it is checked here for its cursor handling.
const LongExpected kLongButtons[] = {
    {"JAQ", "GetArticoleVandute", 45, {"\"1529\"", "3333", "2004", "2"}, Kind::Wait},
    {"Button19", "GetLastArticoleVandute", 46, {"\"3\"", "\"1529\"", "3333", "4"}, Kind::Wait},
    {"GetDispozitiiDeLivrare", "GetDispozitiiDeLivrare", 93, {"\"DEP\""}, Kind::Wait},
    {"getstocart", "GetStocart", 98, {}, Kind::Buffered},
    {"GetReceptii", "GetReceptii", 115, {}, Kind::Buffered},
    {"getnomarticole", "GetArticole", 25, {}, Kind::RowsBuffered},
};

// A harness that records the cursor at every call of the fake.
class LongQueryTest : public ::testing::TestWithParam<LongExpected> {
 protected:
  // Answers `operation` with `reply`, noting the cursor showing during it.
  Reply Noting(Reply reply, std::string operation) {
    // The callback runs while the fake serves the call and records "operation:cursor"; returning
    // S_OK lets the call succeed, while returning E_FAIL, as in the long-history test, makes it
    // fail.
    return reply.Do([this, operation](vostel::CallFrame&) {
      seen.push_back(operation + ":" + std::string(ui::CursorName(h.Cursor())));
      return S_OK;
    });
  }
  // The current LongExpected row.
  const LongExpected& b() const { return GetParam(); }
  void Click() {
    h.Form().Erori->Append("line of the previous query");
    // Because the cursor is already the wait cursor, a crDefault after the click proves that the
    // click itself restored it.
    h.App().SetCursor(ui::crHourGlass);  // a cursor other than the default before the click
    h.Click(b().button);
  }
  // The cursors the click set, without the one the test set before it.
  Lines CursorsOfTheClick() const {
    // Index 0 is the cursor set before the click, so recording starts at 1.
    Lines names;
    for (size_t i = 1; i < h.Cursors().size(); ++i) names.emplace_back(ui::CursorName(h.Cursors()[i]));
    return names;
  }

  // gtest builds a new fixture per test, so each test starts with an empty log and an empty seen.
  FormHarness h;
  // Entries such as "GetStocart:crHourGlass" collected by Noting.
  Lines seen;
};

// Every click here must set exactly these two cursors in this order, whatever the outcome.
const Lines kHourglassThenDefault = {"crHourGlass", "crDefault"};

TEST_P(LongQueryTest, RowsUnderTheWaitCursorThenTheDefaultCursor) {
  // The rows use low bound 1; Noting records the cursor at the moment of the call.
  h.Local().On(b().operation, Noting(ListAnswer(0, StringArray(kRows, 1)), b().operation));
  h.Local().Messages(kMessages);
  Click();
  EXPECT_EQ(h.Panel(), kRows);
  // Messages are programmed but must not be fetched under status 0.
  EXPECT_EQ(h.Local().CallNames(), Lines{b().operation});
  EXPECT_EQ(h.Local().Calls()[0].position, b().position);
  EXPECT_EQ(h.Local().Calls()[0].ins, b().ins);
  // One entry only, so the operation was called exactly once, under the wait cursor.
  EXPECT_EQ(seen, Lines{std::string(b().operation) + ":crHourGlass"});
  EXPECT_EQ(CursorsOfTheClick(), kHourglassThenDefault);
  EXPECT_EQ(h.Cursor(), ui::crDefault);
  EXPECT_TRUE(h.Errors().empty());
}

TEST_P(LongQueryTest, AResultThatIsNoArrayOrHasNoElementsLeavesThePanelEmpty) {
  // Two rounds in one fixture; Click appends the old line and sets the wait cursor again each
  // time.
  for (bool array : {false, true}) {
    SCOPED_TRACE(array ? "reversed bounds" : "no array");
    // An empty array with low bound 2, or a reply with no Lista at all.
    h.Local().On(b().operation, array ? ListAnswer(0, StringArray({}, 2)) : Reply().Long("Status", 0));
    Click();
    EXPECT_TRUE(h.Panel().empty());
    EXPECT_TRUE(h.Errors().empty());
    EXPECT_EQ(h.Cursor(), ui::crDefault);
    // Drops this round's reply before the next round programs its own.
    h.Local().Forget(b().operation);
  }
}

TEST_P(LongQueryTest, AFailingStatusShowsOnlyTheMessagesInOrder) {
  // Status -1 sends the click to GetErori.
  h.Local().On(b().operation, ListAnswer(-1, StringArray(kRows)));
  h.Local().On("GetErori", Noting(Reply().List("Erori", kMessages), "GetErori"));
  Click();
  EXPECT_EQ(h.Panel(), kMessages);
  EXPECT_EQ(h.Local().CallNames(), (Lines{b().operation, "GetErori"}));
  // Waiting during the call only: the messages are fetched with the cursor
  // back; the buffered queries fetch them inside the guarded steps.
  EXPECT_EQ(seen, Lines{b().kind == Kind::Wait ? "GetErori:crDefault" : "GetErori:crHourGlass"});
  // The cursor pair is the same for every kind; only the moment GetErori runs differs.
  EXPECT_EQ(CursorsOfTheClick(), kHourglassThenDefault);
  EXPECT_TRUE(h.Errors().empty());
}

// Status 2 with a GetErori reply lacking Erori: no panel content and no error.
TEST_P(LongQueryTest, MessagesThatAreNoArrayLeaveThePanelEmpty) {
  h.Local().On(b().operation, ListAnswer(2, StringArray(kRows)));
  h.Local().On("GetErori", Reply());
  Click();
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_TRUE(h.Errors().empty());
  EXPECT_EQ(h.Cursor(), ui::crDefault);
}

// No GetErori follows a failed call, and the cursor still returns to the default.
TEST_P(LongQueryTest, AFailingCallRestoresTheDefaultCursorAndLeavesThePanelEmpty) {
  h.Local().On(b().operation, Reply::Failure(E_FAIL, "Timeout"));
  Click();
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Errors(), Lines{"Timeout"});
  EXPECT_EQ(CursorsOfTheClick(), kHourglassThenDefault);
  EXPECT_EQ(h.Cursor(), ui::crDefault);
  EXPECT_EQ(h.Local().CallNames(), Lines{b().operation});
}

// GetErori fails after status 1; its text is the only error, and the default cursor is restored.
TEST_P(LongQueryTest, AFailingGetEroriRestoresTheDefaultCursorAndLeavesThePanelEmpty) {
  h.Local().On(b().operation, ListAnswer(1, StringArray(kRows)));
  h.Local().On("GetErori", Reply::Failure(E_FAIL, "Server oprit"));
  Click();
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Errors(), Lines{"Server oprit"});
  EXPECT_EQ(CursorsOfTheClick(), kHourglassThenDefault);
  EXPECT_EQ(h.Cursor(), ui::crDefault);
}

// A row that cannot be shown: waiting during the call appends the rows before
// it; the buffered queries put nothing into the panel.
TEST_P(LongQueryTest, ANullRowEndsTheClickWithTheDefaultCursor) {
  // Two elements, 0..1: a string and then a null.
  com::SafeArray a = com::SafeArray::CreateVector(VT_VARIANT, 0, 2);
  com::Variant first("row 0");
  com::Variant null;
  null.Get().vt = VT_NULL;
  ASSERT_EQ(a.Put(0, &first.Get()), S_OK);
  ASSERT_EQ(a.Put(1, &null.Get()), S_OK);
  h.Local().On(b().operation, ListAnswer(0, com::Variant(std::move(a))));
  Click();
  // Wait kinds keep "row 0"; the buffered kinds show nothing, since the failure comes before their
  // buffer reaches the panel.
  EXPECT_EQ(h.Panel(), b().kind == Kind::Wait ? Lines{"row 0"} : Lines{});
  // One error in both cases.
  EXPECT_EQ(h.Errors().size(), 1u);
  EXPECT_EQ(CursorsOfTheClick(), kHourglassThenDefault);
}

// The line break inside the first row splits it: {"a\r\nb", "c"} shows as a, b, c.
TEST_P(LongQueryTest, ARowHoldingLineBreaksBecomesSeveralPanelLines) {
  h.Local().On(b().operation, ListAnswer(0, StringArray({"a\r\nb", "c"})));
  Click();
  EXPECT_EQ(h.Panel(), (Lines{"a", "b", "c"}));
}

// Instances are named after the button, e.g. JAQ.
INSTANTIATE_TEST_SUITE_P(LongRunning, LongQueryTest, ::testing::ValuesIn(kLongButtons),
                         [](const auto& info) { return std::string(info.param.button); });

// The one reply serves both clicks, so the panel after the second still equals kRows.
TEST(Getnomarticole, CallsTheOperationOfGetArticole) {
  FormHarness h;
  h.Local().On("GetArticole", ListAnswer(0, StringArray(kRows)));
  h.Click("GetArticole");
  h.Click("getnomarticole");
  EXPECT_EQ(h.Local().CallNames(), (Lines{"GetArticole", "GetArticole"}));
  EXPECT_EQ(h.Panel(), kRows);
  // The log holds a single wait/default pair: the GetArticole button sets no cursor, only
  // getnomarticole does.
  EXPECT_EQ(h.Cursors(), (std::vector<ui::Cursor>{ui::crHourGlass, ui::crDefault}))
      << "only getnomarticole shows the wait cursor";
}

// --- Sales history ---------------------------------------------------------------

class SalesHistoryTest : public ::testing::Test {
 protected:
  // Programs the first call with Status and NrLinii and records the cursor during it.
  void Start(LONG status, LONG count) {
    h.Local().On("GetIstoricvanzari", Reply().Long("Status", status).Long("NrLinii", count).Do([this](auto&) {
      seen.emplace_back(ui::CursorName(h.Cursor()));
      return S_OK;
    }));
  }
  // The answers of the successive GetNextIstoricvanzari calls: line, end flag.
  void Answers(std::vector<std::pair<std::string, LONG>> answers) {
    // Each answer is a separate On for the same operation and is served in order: the first call
    // gets the first pair, and so on.
    for (auto& [line, end] : answers)
      h.Local().On("GetNextIstoricvanzari", Reply().Text("Linie", line).Long("Sfarsit", end).Do([this](auto&) {
        seen.emplace_back(ui::CursorName(h.Cursor()));
        return S_OK;
      }));
  }
  // Appends the old line first, so every expected panel shows it cleared.
  void Click() {
    h.Form().Erori->Append("line of the previous query");
    h.Click("Button22");
  }
  // Counts only the log since the last ClearCalls.
  int NextCalls() { return h.Local().CountOf("GetNextIstoricvanzari"); }

  FormHarness h;
  Lines seen;
};

TEST_F(SalesHistoryTest, ReadsLinesUntilTheEndFlagAndKeepsTheLastOne) {
  Start(0, 3);
  Answers({{"linia 1", 0}, {"linia 2", 0}, {"linia 3", 1}});
  Click();
  EXPECT_EQ(h.Panel(), (Lines{"linia 1", "linia 2", "linia 3"}));
  // The default inputs; the settings test shows the last one coming from GetIstoricvanzari.Luna.
  EXPECT_EQ(h.Local().Last("GetIstoricvanzari").ins, (Lines{"502", "2004", "2"}));
  EXPECT_EQ(h.Local().Last("GetIstoricvanzari").position, 49);
  EXPECT_EQ(h.Local().Last("GetNextIstoricvanzari").position, 50);
  // One entry per call: the first call and then three reads.
  EXPECT_EQ(seen, (Lines{"crHourGlass", "crDefault", "crDefault", "crDefault"}))
      << "the wait cursor shows during the first call only";
  // Exactly one wait/default pair for the whole click.
  EXPECT_EQ(h.Cursors(), (std::vector<ui::Cursor>{ui::crHourGlass, ui::crDefault}));
  EXPECT_TRUE(h.Errors().empty());
}

TEST_F(SalesHistoryTest, ACountOfZeroOrBelowReadsNothing) {
  // The lowest 32-bit value is written as -2147483647 - 1, because the literal 2147483648 does not
  // fit an int before negation.
  for (LONG count : {0, -1, -2147483647 - 1}) {
    SCOPED_TRACE(count);
    // Clears the log so that NextCalls counts this round only.
    h.Local().ClearCalls();
    Start(0, count);
    Answers({{"linia 1", 1}});
    Click();
    EXPECT_TRUE(h.Panel().empty());
    // A count of 0 or below skips the reads entirely, even though a read is programmed.
    EXPECT_EQ(NextCalls(), 0);
    EXPECT_EQ(h.Cursor(), ui::crDefault);
    h.Local().Forget("GetIstoricvanzari");
    h.Local().Forget("GetNextIstoricvanzari");
  }
}

// The count says 5, yet the end flag on the second read stops the loop after two calls.
TEST_F(SalesHistoryTest, TheEndFlagOnTheSecondCallStopsWhateverTheCountSays) {
  Start(0, 5);
  Answers({{"linia 1", 0}, {"linia 2", 1}, {"never read", 0}});
  Click();
  EXPECT_EQ(NextCalls(), 2);
  EXPECT_EQ(h.Panel(), (Lines{"linia 1", "linia 2"}));
}

// The count says 1, yet four reads follow, ending on flag 7: any nonzero flag ends the loop, and
// the count is ignored.
TEST_F(SalesHistoryTest, TheCountBoundsNothing) {
  Start(0, 1);
  Answers({{"linia 1", 0}, {"linia 2", 0}, {"linia 3", 0}, {"linia 4", 7}});
  Click();
  EXPECT_EQ(NextCalls(), 4);
  EXPECT_EQ(h.Panel(), (Lines{"linia 1", "linia 2", "linia 3", "linia 4"}));
}

// The end flag comes with a line: the line is still shown, after one read.
TEST_F(SalesHistoryTest, TheEndFlagOnTheFirstCallWithALineShowsThatLine) {
  Start(0, 4);
  Answers({{"singura linie", -1}});
  Click();
  EXPECT_EQ(NextCalls(), 1);
  EXPECT_EQ(h.Panel(), Lines{"singura linie"});
}

// Four reads; the three empty lines, including the last one carrying the end flag, never reach the
// panel.
TEST_F(SalesHistoryTest, EmptyLinesAreSkippedAndTheLoopGoesOn) {
  Start(0, 3);
  Answers({{"", 0}, {"linia 2", 0}, {"", 0}, {"", 1}});
  Click();
  EXPECT_EQ(NextCalls(), 4);
  EXPECT_EQ(h.Panel(), Lines{"linia 2"});
}

// Status 1 with a count of 5: no read at all, only the messages, and still one cursor pair.
TEST_F(SalesHistoryTest, AFailingStatusShowsOnlyTheMessagesWhateverTheCount) {
  Start(1, 5);
  Answers({{"linia 1", 1}});
  h.Local().Messages(kMessages);
  Click();
  EXPECT_EQ(h.Panel(), kMessages);
  EXPECT_EQ(h.Local().CallNames(), (Lines{"GetIstoricvanzari", "GetErori"}));
  EXPECT_EQ(h.Cursors(), (std::vector<ui::Cursor>{ui::crHourGlass, ui::crDefault}));
}

TEST_F(SalesHistoryTest, AFailingFirstCallRestoresTheDefaultCursorAndLeavesThePanelEmpty) {
  h.Local().On("GetIstoricvanzari", Reply::Failure(E_FAIL, "Istoric indisponibil"));
  // Setting the wait cursor here adds a first entry to Cursors, hence three entries below.
  h.App().SetCursor(ui::crHourGlass);
  Click();
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Errors(), Lines{"Istoric indisponibil"});
  EXPECT_EQ(h.Cursors(), (std::vector<ui::Cursor>{ui::crHourGlass, ui::crHourGlass, ui::crDefault}));
  EXPECT_EQ(NextCalls(), 0);
}

// A failed GetErori leaves the panel empty and the default cursor in place.
TEST_F(SalesHistoryTest, AFailingGetEroriComesWithTheDefaultCursor) {
  Start(1, 5);
  h.Local().On("GetErori", Reply::Failure(E_FAIL, "Server oprit"));
  Click();
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Errors(), Lines{"Server oprit"});
  EXPECT_EQ(h.Cursor(), ui::crDefault);
}

// The first read returns a line and the second fails: the line stays, the failure text is the one
// error, and two reads were made.
TEST_F(SalesHistoryTest, AFailingReadKeepsTheLinesReadBeforeIt) {
  Start(0, 3);
  Answers({{"linia 1", 0}});
  h.Local().On("GetNextIstoricvanzari", Reply::Failure(E_FAIL, "Conexiune pierduta"));
  Click();
  EXPECT_EQ(h.Panel(), Lines{"linia 1"});
  EXPECT_EQ(h.Errors(), Lines{"Conexiune pierduta"});
  EXPECT_EQ(NextCalls(), 2);
  EXPECT_EQ(h.Cursors(), (std::vector<ui::Cursor>{ui::crHourGlass, ui::crDefault}));
}


// A history longer than what the panel takes in one update: every line
// arrives, in order, and a read failing after many lines keeps all of them.
TEST_F(SalesHistoryTest, ALongHistoryReachesThePanelWholeAlsoWhenAReadFails) {
  // Each round programs the history afresh and forgets it at the end.
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing read" : "to the end");
    // 65539 lines.
    constexpr int kLines = (1 << 16) + 3;
    int read = 0;
    Start(0, kLines);
    h.Local().On("GetNextIstoricvanzari", Reply().Do([&](vostel::CallFrame& frame) -> HRESULT {
      // Fails on the call after 65538 successful reads, so the failing round expects kLines - 1
      // lines.
      if (failing && read == kLines - 1) return E_FAIL;
      ++read;
      // Slot 0 gets 1 only on the last line; slot 1 gets the line text.
      frame.SetLong(0, read == kLines ? 1 : 0);
      frame.SetText(1, "linia " + std::to_string(read));
      return S_OK;
    }));
    Click();
    const Lines panel = h.Panel();
    ASSERT_EQ(panel.size(), static_cast<size_t>(failing ? kLines - 1 : kLines));
    // ASSERT stops at the first wrong line instead of reporting thousands of them.
    for (size_t i = 0; i < panel.size(); ++i) ASSERT_EQ(panel[i], "linia " + std::to_string(i + 1));
    EXPECT_EQ(h.Errors().size(), failing ? 1u : 0u);
    h.Local().Forget("GetIstoricvanzari");
    h.Local().Forget("GetNextIstoricvanzari");
  }
}

// --- Against the reference server --------------------------------------------------

// A form whose server is the reference server on a private in-memory store,
// working on the first company of its list.
class QueriesAgainstReferenceServer : public ::testing::Test, protected testing::ReferenceServerForm {
 protected:
  // The company list is filled, its first entry is chosen and sent, and only then do the tests run
  // their queries.
  QueriesAgainstReferenceServer() {
    Click("GetFirme");
    form_->LFirme->SetItemIndex(0);
    Click("SetNumeFirma");
  }
  // A plain substring search over every row.
  static bool AnyRowHolds(const Lines& rows, std::string_view text) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(text) != std::string::npos; });
  }
};

TEST_F(QueriesAgainstReferenceServer, TheSampleFiscalCodeNamesASeededPartnerWithABalance) {
  // Setting the company must leave nothing in the panel.
  ASSERT_TRUE(Panel().empty()) << "the company is set";
  Click("GetParteneri");
  EXPECT_TRUE(AnyRowHolds(Panel(), "RO 1234567")) << ::testing::PrintToString(Panel());
  Click("GetSoldPart");
  // The balance query for the sample code returns exactly one row.
  ASSERT_EQ(Panel().size(), 1u) << ::testing::PrintToString(Panel());
  EXPECT_TRUE(AnyRowHolds(Panel(), "RO 1234567"));
  Click("GetDetaliisold");
  EXPECT_FALSE(Panel().empty());
  // Exceptions gathered by the application must stay empty across all three clicks.
  EXPECT_TRUE(app_.Exceptions().empty()) << ::testing::PrintToString(app_.Exceptions());
}

TEST_F(QueriesAgainstReferenceServer, AQueryTheServerRefusesShowsItsMessagesOnly) {
  // No working month is chosen: the transactions in progress cannot be listed.
  Click("Button41");
  const Lines messages = Panel();
  ASSERT_FALSE(messages.empty());
  // The server's message must mention SetLunaLucru.
  EXPECT_TRUE(AnyRowHolds(messages, "SetLunaLucru")) << ::testing::PrintToString(messages);
  EXPECT_TRUE(app_.Exceptions().empty());
}

TEST_F(QueriesAgainstReferenceServer, TheUnbilledOrdersAreThoseOfTheSamplePartner) {
  Click("Button23");
  const Lines rows = Panel();
  ASSERT_FALSE(rows.empty());
  // The partner code sent by SetParamComenziNefacturate, surrounded by semicolons, appears in
  // every row.
  for (const std::string& row : rows) EXPECT_NE(row.find(";165843;"), std::string::npos) << row;
}

TEST_F(QueriesAgainstReferenceServer, TheLongRunningQueriesShowRowsAndLeaveTheDefaultCursor) {
  Click("GetArticole");
  const Lines articles = Panel();
  ASSERT_FALSE(articles.empty());
  Click("getnomarticole");
  // getnomarticole sends the same operation, so it must show the same rows.
  EXPECT_EQ(Panel(), articles);
  for (const char* button : {"getstocart", "GetReceptii", "JAQ", "GetDispozitiiDeLivrare"}) {
    Click(button);
    EXPECT_FALSE(Panel().empty()) << button;
  }
  Click("Button22");
  const Lines history = Panel();
  ASSERT_FALSE(history.empty());
  // The history loop skips empty lines, so no empty line may reach the panel.
  for (const std::string& line : history) EXPECT_FALSE(line.empty());
  // Checked once, after every long-running click.
  EXPECT_EQ(app_.GetCursor(), ui::crDefault);
  EXPECT_TRUE(app_.Exceptions().empty()) << ::testing::PrintToString(app_.Exceptions());
}

// All clicks run on one form in sequence; only the absence of exceptions is checked, not the
// panels.
TEST_F(QueriesAgainstReferenceServer, EveryQueryButtonIsAnsweredWithoutAnError) {
  Lines buttons;
  for (const Expected& e : kTemplateButtons) buttons.push_back(e.button);
  for (const LongExpected& e : kLongButtons) buttons.push_back(e.button);
  for (const char* b : {"Button23", "getincasarifactura", "getnextnumar", "Button22"}) buttons.push_back(b);
  for (const std::string& b : buttons) Click(b);
  EXPECT_TRUE(app_.Exceptions().empty()) << ::testing::PrintToString(app_.Exceptions());
}

}  // namespace
}  // namespace console
