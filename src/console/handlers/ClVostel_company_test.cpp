// Company, working month and reference date against the fake server.
#include <gtest/gtest.h>

#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FormHarness;
using testing::HarnessOptions;
using testing::Reply;
using Lines = std::vector<std::string>;

// A harness whose companies are listed and one of them selected.
class CompanyTest : public ::testing::Test {
 protected:
  // Stubs GetFirme on the local fake and clicks it, so LFirme then holds the companies, sorted by
  // the list box.
  void ListCompanies(Lines companies) {
    h.Local().On("GetFirme", Reply().List("Firme", std::move(companies)));
    h.Click("GetFirme");
  }
  // GetLuni sends the selected LFirme item. A company must therefore be selected first, or the
  // click fails at index -1.
  void ListMonths(Lines months) {
    h.Local().On("GetLuni", Reply().List("Luni", std::move(months)));
    h.Click("GetLuni");
  }
  // FormCreate has already run in the default harness, so F holds the local server from the start.
  FormHarness h;
};

// There are two GetFirme calls but one copy of each company, because GetFirmeClick clears LFirme
// before listing. The sorting ignores case: "alfa SA" comes before "Beta SRL".
TEST_F(CompanyTest, GetFirmeFillsTheCompanyListSortedAndOnlyOnce) {
  ListCompanies({"Gamma SRL", "alfa SA", "Beta SRL"});
  h.Click("GetFirme");
  EXPECT_EQ(h.Items("LFirme"), (Lines{"alfa SA", "Beta SRL", "Gamma SRL"}));
  EXPECT_EQ(h.Local().CallNames(), (Lines{"GetFirme", "GetFirme"}));
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_TRUE(h.Errors().empty());
  EXPECT_EQ(h.RemoteCreations(), 0) << "the server created at start is used, not the remote machine";
}

TEST_F(CompanyTest, GetFirmeFailingLeavesTheListEmpty) {
  ListCompanies({"Alfa SA"});
  // This stub replaces the earlier one. LFirme is cleared before the failing call, so the earlier
  // list is gone and only the server's error text is shown.
  h.Local().On("GetFirme", Reply::Failure(E_FAIL, "Baza de date inaccesibila"));
  h.Click("GetFirme");
  EXPECT_TRUE(h.Items("LFirme").empty());
  EXPECT_EQ(h.Errors(), (Lines{"Baza de date inaccesibila"}));
}

TEST_F(CompanyTest, GetFirmeWithAListThatIsNoArrayLeavesTheListEmptySilently) {
  // A string instead of an array: ForEachText visits nothing, so there are no items and no error.
  h.Local().On("GetFirme", Reply().Text("Firme", "Alfa SA"));
  h.Click("GetFirme");
  EXPECT_TRUE(h.Items("LFirme").empty());
  EXPECT_TRUE(h.Errors().empty());
}

TEST_F(CompanyTest, GetFirmeCreatesTheServerOnTheRemoteMachineWhenNoneIsHeld) {
  // With F empty, GetFirmeClick goes through CreateRemoteIfEmpty. The remote fake has its own
  // stubs and its own call log.
  h.Click("Button42");  // "Vostel = nil;"
  h.Remote().On("GetFirme", Reply().List("Firme", {"Remote SA"}));
  h.Click("GetFirme");
  EXPECT_EQ(h.RemoteMachines(), (Lines{"127.0.0.1"}));
  EXPECT_EQ(h.Items("LFirme"), (Lines{"Remote SA"}));
  // Later clicks use the remote object.
  h.Select("LFirme", "Remote SA");
  // Status 1 is success, so no GetErori follows and the remote log holds just the two names.
  h.Remote().On("SetNumeFirma", Reply().Long("Status", 1));
  h.Click("SetNumeFirma");
  EXPECT_EQ(h.Remote().CallNames(), (Lines{"GetFirme", "SetNumeFirma"}));
}

TEST_F(CompanyTest, GetFirmeUsesTheRemoteMachineOfTheSettings) {
  // The remote machine comes from the [Server] RemoteMachine setting.
  h.Config().Set("Server", "RemoteMachine", "127.0.0.2");
  h.Click("Button42");
  h.Click("GetFirme");
  EXPECT_EQ(h.RemoteMachines(), (Lines{"127.0.0.2"}));
}

TEST_F(CompanyTest, GetFirmeWhoseRemoteCreationFailsEmptiesTheListAndKeepsFEmpty) {
  ListCompanies({"Alfa SA"});
  h.Click("Button42");
  // Creation fails before any server call. The error reaches the error box and F stays empty.
  h.FailRemoteCreation("The RPC server is unavailable.");
  h.Click("GetFirme");
  EXPECT_TRUE(h.Items("LFirme").empty());
  EXPECT_EQ(h.Errors(), (Lines{"The RPC server is unavailable."}));
  EXPECT_FALSE(h.Form().Connected());
}

TEST_F(CompanyTest, GetLuniSendsTheSelectedCompanyAndListsItsMonthsSorted) {
  ListCompanies({"Beta SRL", "Alfa SA"});
  h.Select("LFirme", "Beta SRL");
  ListMonths({"2011/07", "2010/12", "2011/01"});
  // The ins field records the arguments as text, with strings in quotes.
  EXPECT_EQ(h.Local().Last("GetLuni").ins, (Lines{"\"Beta SRL\""}));
  EXPECT_EQ(h.Items("LLuni"), (Lines{"2010/12", "2011/01", "2011/07"}));
  EXPECT_TRUE(h.Panel().empty());
}

TEST_F(CompanyTest, GetLuniWithoutASelectedCompanyEmptiesTheMonthsAndCallsNothing) {
  ListCompanies({"Alfa SA"});
  h.Select("LFirme", "Alfa SA");
  ListMonths({"2011/07"});
  // Index -1 deselects. LLuni is cleared before Item(-1) throws, so the months are gone and no
  // server call is made.
  h.SelectIndex("LFirme", -1);
  h.Local().ClearCalls();
  h.Click("GetLuni");
  EXPECT_EQ(h.Errors(), (Lines{"List index out of bounds (-1)"}));
  EXPECT_TRUE(h.Items("LLuni").empty());
  EXPECT_TRUE(h.Local().Calls().empty());
}

TEST_F(CompanyTest, GetLuniCreatesTheServerLocallyWhenNoneIsHeld) {
  ListCompanies({"Alfa SA"});
  h.Select("LFirme", "Alfa SA");
  h.Click("Button42");
  ListMonths({"2011/07"});
  // One creation by FormCreate and one by GetLuniClick after Button42 dropped F.
  EXPECT_EQ(h.LocalCreations(), 2);
  EXPECT_EQ(h.RemoteCreations(), 0);
  EXPECT_EQ(h.Items("LLuni"), (Lines{"2011/07"}));
}

TEST_F(CompanyTest, SetNumeFirmaShowsNothingOnSuccessAndTheMessagesOnFailure) {
  ListCompanies({"Alfa SA"});
  h.Select("LFirme", "Alfa SA");
  h.Form().Erori->Append("earlier line");
  // Sets the fake's GetErori answer. It is fetched only when SetNumeFirma returns status 0.
  h.Local().Messages({"Firma blocata", "Reincercati"});

  h.Local().On("SetNumeFirma", Reply().Long("Status", 1));
  h.Click("SetNumeFirma");
  EXPECT_TRUE(h.Panel().empty()) << "the panel is cleared first";
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0);

  h.Local().On("SetNumeFirma", Reply().Long("Status", 0));
  h.Click("SetNumeFirma");
  EXPECT_EQ(h.Panel(), (Lines{"Firma blocata", "Reincercati"}));
  EXPECT_EQ(h.Local().Last("SetNumeFirma").ins, (Lines{"\"Alfa SA\""}));
}

// Erori is cleared before Item(-1) throws, so the earlier line is lost even though nothing is
// sent.
TEST_F(CompanyTest, SetNumeFirmaWithoutSelectionClearsThePanelThenFails) {
  ListCompanies({"Alfa SA"});
  h.Form().Erori->Append("earlier line");
  h.Click("SetNumeFirma");
  EXPECT_EQ(h.Errors(), (Lines{"List index out of bounds (-1)"}));
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Local().CountOf("SetNumeFirma"), 0);
}

TEST_F(CompanyTest, SetNumeFirmaAfterVostelNilClearsThePanelAndEndsInTheErrorBox) {
  ListCompanies({"Alfa SA"});
  h.Select("LFirme", "Alfa SA");
  h.Form().Erori->Append("earlier line");
  h.Click("Button42");
  h.Click("SetNumeFirma");
  // SetNumeFirmaClick creates no server, so Call reports kNotConnectedMessage. Button43 then
  // creates one locally and the next click reaches it.
  EXPECT_EQ(h.Errors(), (Lines{std::string(kNotConnectedMessage)}));
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Local().CountOf("SetNumeFirma"), 0);
  EXPECT_EQ(h.RemoteCreations(), 0);

  h.Click("Button43");  // "AllocVostel"
  h.Click("SetNumeFirma");
  EXPECT_EQ(h.Local().CountOf("SetNumeFirma"), 1);
}

// The month item's characters 1-4 and 6-7 as year and month.
struct MonthCase {
  const char* item;
  // Year and month are checked only when error is nullptr.
  int year;   // expected, when valid
  int month;
  const char* error;  // expected error box, or nullptr
};

class MonthParsing : public CompanyTest, public ::testing::WithParamInterface<MonthCase> {};

TEST_P(MonthParsing, SetLunaLucruReadsYearAndMonthFromTheItem) {
  const MonthCase& c = GetParam();
  ListCompanies({"Alfa SA"});
  h.Select("LFirme", "Alfa SA");
  ListMonths({c.item});
  h.SelectIndex("LLuni", 0);
  h.Form().Erori->Append("earlier line");
  h.Local().On("SetLunaLucru", Reply().Long("Status", 1));
  // Both StrToInt conversions run before Erori->Clear, so a bad item leaves "earlier line" in the
  // panel and nothing is sent.
  h.Click("SetLunaLucru");
  if (c.error) {
    EXPECT_EQ(h.Errors(), (Lines{c.error}));
    EXPECT_EQ(h.Panel(), (Lines{"earlier line"})) << "the panel is cleared only after both conversions";
    EXPECT_EQ(h.Local().CountOf("SetLunaLucru"), 0);
  } else {
    EXPECT_TRUE(h.Errors().empty()) << h.Errors().front();
    EXPECT_EQ(h.Local().Last("SetLunaLucru").ins,
              (Lines{std::to_string(c.year), std::to_string(c.month)}));
    EXPECT_TRUE(h.Panel().empty());
  }
}

// Copy takes characters 1-4 and 6-7 and returns "" when character 6 lies past the end. That is how
// "2011/" and "2011" fail with ''. StrToInt accepts leading blanks, a sign and leading zeros, but
// not letters or a trailing blank. The year is read first, so "Ian 2011" reports the year text.
INSTANTIATE_TEST_SUITE_P(
    Items, MonthParsing,
    ::testing::Values(MonthCase{"2011/05", 2011, 5, nullptr},       //
                      MonthCase{"2011-05 Mai", 2011, 5, nullptr},   // characters after 7 ignored
                      MonthCase{"2011x12", 2011, 12, nullptr},      // character 5 not examined
                      MonthCase{"2011/5", 2011, 5, nullptr},        // six characters: only character 6
                      MonthCase{" 201/ 7", 201, 7, nullptr},        // leading blanks
                      MonthCase{"+201/+7", 201, 7, nullptr},        // a sign
                      MonthCase{"-001/-1", -1, -1, nullptr},        //
                      MonthCase{"0011/00", 11, 0, nullptr},         // leading zeros
                      MonthCase{"2011/", 0, 0, "'' is not a valid integer value"},
                      MonthCase{"2011", 0, 0, "'' is not a valid integer value"},
                      MonthCase{"20a1/05", 0, 0, "'20a1' is not a valid integer value"},
                      MonthCase{"2011/5a", 0, 0, "'5a' is not a valid integer value"},
                      MonthCase{"2011/5 ", 0, 0, "'5 ' is not a valid integer value"},
                      MonthCase{"Ian 2011", 0, 0, "'Ian ' is not a valid integer value"}));

// Item(-1) throws at the year conversion, before the panel is cleared.
TEST_F(CompanyTest, SetLunaLucruWithoutSelectionFailsBeforeClearingThePanel) {
  h.Form().Erori->Append("earlier line");
  h.Click("SetLunaLucru");
  EXPECT_EQ(h.Errors(), (Lines{"List index out of bounds (-1)"}));
  EXPECT_EQ(h.Panel(), (Lines{"earlier line"}));
}

TEST_F(CompanyTest, SetLunaLucruRefusedShowsTheMessages) {
  ListCompanies({"Alfa SA"});
  h.Select("LFirme", "Alfa SA");
  ListMonths({"2011/07"});
  h.Select("LLuni", "2011/07");
  // On returns the fake, so the GetErori answer can be chained onto it.
  h.Local().On("SetLunaLucru", Reply().Long("Status", 0)).Messages({"Luna inchisa"});
  h.Click("SetLunaLucru");
  EXPECT_EQ(h.Panel(), (Lines{"Luna inchisa"}));
}

TEST_F(CompanyTest, SetDataReferintaSendsEdit1AsTypedAndAppendsTheMessages) {
  h.Form().Erori->Append("earlier line");
  h.Local().Messages({"Data setata"});
  // Button44Click never clears the panel, and Edit1 starts with the text "Edit1".
  h.Click("Button44");
  EXPECT_EQ(h.Local().Last("SetDataReferinta").ins, (Lines{"\"Edit1\""}));
  EXPECT_EQ(h.Panel(), (Lines{"earlier line", "Data setata"}));

  // The blanks are sent as typed; nothing trims the text.
  h.Form().Edit1->SetText(" 01.02.2011 ");
  h.Local().Messages({});
  h.Click("Button44");
  EXPECT_EQ(h.Local().Last("SetDataReferinta").ins, (Lines{"\" 01.02.2011 \""}));
  EXPECT_EQ(h.Panel(), (Lines{"earlier line", "Data setata"})) << "an empty message list adds nothing";
}

TEST_F(CompanyTest, SetDataReferintaWithAnEmptyEditSendsAnEmptyString) {
  // Even with an empty edit the call is made, and its string argument reads back as empty.
  h.Form().Edit1->SetText("");
  h.Click("Button44");
  ASSERT_EQ(h.Local().CountOf("SetDataReferinta"), 1);
  EXPECT_EQ(com::BstrToUtf8(h.Local().Last("SetDataReferinta").args[0]->Get().bstrVal), "");
}

}  // namespace
}  // namespace console
