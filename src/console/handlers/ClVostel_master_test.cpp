// Master data and settings: codes and versions, switches and the document
// check, partner and product records; against the fake server, and end to end
// against the reference server in-process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/testing/form_harness.h"
#include "console/testing/reference_server_form.h"
#include "server/object/vostel_object.h"

namespace console {
namespace {

using testing::FormHarness;
using testing::Reply;
using Lines = std::vector<std::string>;

// Lines the fixture puts in the panel before each test. A handler that never clears the panel must
// leave exactly these, so comparing the panel with kEarlier shows whether Erori->Clear ran.
const Lines kEarlier = {"earlier line 1", "earlier line 2"};
// The message list the fake server is told to hand back. When these three lines appear in the
// panel, ShowMessageList was reached.
const Lines kServerMessages = {"Mesaj 1", "Mesaj 2", "Mesaj 3"};

// A harness whose panel already holds kEarlier.
class MasterTest : public ::testing::Test {
 protected:
  // Appends in order, so Panel() starts as kEarlier in every MasterTest. Tests that need a clean
  // start for each case build a fresh FormHarness instead.
  MasterTest() {
    for (const auto& line : kEarlier) h.Form().Erori->Append(line);
  }
  // The text of in parameter `index` of the last call of `operation`.
  std::string SentText(std::string_view operation, size_t index = 0) {
    // at() throws std::out_of_range when the call had fewer in parameters than `index`, so a wrong
    // index stops the test instead of reading past the list.
    const VARIANT& v = h.Local().Last(operation).args.at(index)->Get();
    EXPECT_EQ(v.vt, VT_BSTR);
    // After a failed type check this returns an empty string rather than reading bstrVal of
    // another type, so the caller's comparison also fails and the test goes on.
    return v.vt == VT_BSTR ? com::BstrToUtf8(v.bstrVal) : std::string();
  }
  FormHarness h;
};

// Starts from one empty part, so n separators always give n + 1 parts and empty fields survive.
// For example, "a;;b" gives {"a", "", "b"}, ";;" gives three empty parts, and an empty text gives
// one.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

size_t CountOf(std::string_view text, char c) {
  size_t n = 0;
  // The comparison yields a bool, which adds 1 for each match and 0 otherwise.
  for (char x : text) n += x == c;
  return n;
}

// The length must match exactly, so "0722" fails a length of 10. The cast to unsigned char keeps
// std::isdigit defined for bytes above 127, such as those of UTF-8 text.
bool AllDigits(std::string_view s, size_t length) {
  if (s.size() != length) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// True only for a non-empty run of uppercase letters. A blank, a digit or a dot makes it false, so
// "BV" passes and "Str." fails.
bool CapitalWord(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isupper(static_cast<unsigned char>(c))) return false;
  return true;
}

// --- Code, number and version queries --------------------------------------

TEST_F(MasterTest, GenCodartShowsTheValueInDecimalAndLeavesThePanel) {
  // The cases reach both LONG limits, which std::to_string prints in full, INT_MIN as
  // "-2147483648".
  const struct {
    LONG value;
    const char* box;
  } cases[] = {{0, "0"}, {-12, "-12"}, {2147483647, "2147483647"}, {INT_MIN, "-2147483648"}, {7, "7"}};
  for (const auto& c : cases) {
    h.Local().On("GenCodart", Reply().Long("Cod", c.value));
    h.Click("Button1");
    EXPECT_EQ(h.Messages().back(), c.box);
  }
  // Button1Click shows exactly one box per click and never touches the panel, which the next lines
  // confirm with the unchanged kEarlier and no GetErori call.
  EXPECT_EQ(h.Messages().size(), std::size(cases));
  EXPECT_EQ(h.Panel(), kEarlier);
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0);
  EXPECT_TRUE(h.Errors().empty());
}

// Button9Click tests only for zero, so negatives and both limits show " OK ". Zero shows the
// configured name with one blank before it and two after it.
TEST_F(MasterTest, GencodpartShowsOKForEveryNonZeroValueAndThePaddedNameForZero) {
  const struct {
    LONG value;
    const char* box;
  } cases[] = {{0, " Popescu  "}, {1, " OK "}, {-1, " OK "}, {2147483647, " OK "}, {INT_MIN, " OK "}, {42, " OK "}};
  for (const auto& c : cases) {
    h.Local().On("GenCodart", Reply().Long("Cod", c.value));
    h.Click("Button9");
    EXPECT_EQ(h.Messages().back(), c.box) << "value " << c.value;
  }
  EXPECT_EQ(h.Local().CountOf("GenCodart"), static_cast<int>(std::size(cases)));
  EXPECT_EQ(h.Panel(), kEarlier);
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0);
}

TEST_F(MasterTest, GencodpartPadsTheNameOfTheSettings) {
  // The name is read from the settings on each click, so a change takes effect at once.
  h.Config().Set("Master", "gencodpart.Name", "Vasilescu");
  h.Local().On("GenCodart", Reply().Long("Cod", 0));
  h.Click("Button9");
  EXPECT_EQ(h.Messages(), (Lines{" Vasilescu  "}));
}

TEST_F(MasterTest, GetNextPartIDShowsTheIdentifierAsItComesForStatusZero) {
  // An empty id, outer blanks and non-ASCII bytes check that the identifier is shown exactly as
  // the server sends it, with no trimming.
  const char* ids[] = {"", "P-00042", " 17 ", "Parteneri\xC8\x99"};
  for (const char* id : ids) {
    h.Local().On("GetNextPartID", Reply().Long("Status", 0).Text("Id", id));
    h.Click("Button21");
    EXPECT_EQ(h.Messages().back(), id);
  }
  EXPECT_EQ(h.Messages().size(), std::size(ids));
  EXPECT_EQ(h.Panel(), kEarlier);
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0);
}

// Button21Click does not clear the panel, so each refusal appends another copy. After the three
// statuses the panel holds 2 + 3 × 3 = 11 lines, and GetErori has run three times.
TEST_F(MasterTest, GetNextPartIDAppendsTheMessagesBelowEarlierLinesForAnyOtherStatus) {
  h.Local().Messages(kServerMessages);
  Lines expected = kEarlier;
  for (LONG status : {2, 1, -1}) {
    h.Local().On("GetNextPartID", Reply().Long("Status", status).Text("Id", "P-1"));
    h.Click("Button21");
    expected.insert(expected.end(), kServerMessages.begin(), kServerMessages.end());
    EXPECT_EQ(h.Panel(), expected) << "status " << status;
  }
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_EQ(h.Local().CountOf("GetErori"), 3);
}

// Status 1 is used because GetVersiuni treats status 0 as the message case. The cases fix the
// rounding the box expects: halves go away from zero (2.5 gives 3, -2.5 gives -3, 0.5 gives 1),
// and values past the LONG range, such as 1e12, print every digit.
TEST_F(MasterTest, GetVersiuniShowsBothVersionsRoundedWithALoneCarriageReturn) {
  const struct {
    double first, second;
    const char* box;
  } cases[] = {
      {12, 7, "VM = 12\rVS = 7"},        {4.6, 0.4, "VM = 5\rVS = 0"},      {2.5, -2.5, "VM = 3\rVS = -3"},
      {0.5, 1.5, "VM = 1\rVS = 2"},      {-0.4, -4.6, "VM = 0\rVS = -5"},   {0, 1234567.49, "VM = 0\rVS = 1234567"},
      {2147483647.0, 1e12, "VM = 2147483647\rVS = 1000000000000"},
  };
  for (const auto& c : cases) {
    h.Local().On("GetVersiuni",
                 Reply().Double("VersiuneM", c.first).Double("VersiuneS", c.second).Long("Status", 1));
    h.Click("Button15");
    EXPECT_EQ(h.Messages().back(), c.box);
  }
  EXPECT_EQ(h.Messages().size(), std::size(cases));
  EXPECT_TRUE(h.Panel().empty()) << "the panel is cleared first";
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0);
}

// Only zero counts as a refusal here, so even INT_MAX and -1 show the box.
TEST_F(MasterTest, GetVersiuniTakesEveryNonZeroStatusAsValid) {
  for (LONG status : {1, -1, 2, INT_MAX}) {
    h.Local().On("GetVersiuni", Reply().Double("VersiuneM", 3).Double("VersiuneS", 4).Long("Status", status));
    h.Click("Button15");
    EXPECT_EQ(h.Messages().back(), "VM = 3\rVS = 4") << "status " << status;
  }
}

// The panel is cleared before the call, so the earlier lines vanish and only the server's three
// messages remain.
TEST_F(MasterTest, GetVersiuniWithStatusZeroShowsOnlyTheServerMessages) {
  h.Local().On("GetVersiuni", Reply().Double("VersiuneM", 3).Double("VersiuneS", 4).Long("Status", 0));
  h.Local().Messages(kServerMessages);
  h.Click("Button15");
  EXPECT_EQ(h.Panel(), kServerMessages);
  EXPECT_TRUE(h.Messages().empty());
}

// GetErori answers with a plain text instead of an array. The test expects this to end quietly,
// with an empty panel and no error box.
TEST_F(MasterTest, GetVersiuniWithStatusZeroAndNoMessageArrayLeavesThePanelEmpty) {
  h.Local().On("GetVersiuni", Reply().Long("Status", 0));
  h.Local().On("GetErori", Reply().Text(0, "not an array"));
  h.Click("Button15");
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_TRUE(h.Errors().empty());
}

// A fresh harness per case keeps failures from piling up in the error box. The test expects a
// failing Call to end the handler: its text reaches the error box, no box appears and no message
// list is asked for. Only Button15 has already emptied the panel by then.
TEST_F(MasterTest, AFailingCallEndsTheQueryWithoutABox) {
  const struct {
    const char* button;
    const char* operation;
    Lines panel;  // after the failure
  } cases[] = {
      {"Button1", "GenCodart", kEarlier},
      {"Button9", "GenCodart", kEarlier},
      {"Button21", "GetNextPartID", kEarlier},
      {"Button15", "GetVersiuni", {}},  // cleared before the call
  };
  for (const auto& c : cases) {
    FormHarness fresh;
    for (const auto& line : kEarlier) fresh.Form().Erori->Append(line);
    fresh.Local().On(c.operation, Reply::Failure(E_FAIL, "Serverul nu raspunde"));
    fresh.Click(c.button);
    EXPECT_EQ(fresh.Errors(), (Lines{"Serverul nu raspunde"})) << c.button;
    EXPECT_TRUE(fresh.Messages().empty()) << c.button;
    EXPECT_EQ(fresh.Panel(), c.panel) << c.button;
    EXPECT_EQ(fresh.Local().CountOf("GetErori"), 0) << c.button;
  }
}

// The refusal leads to GetErori, and its failure is expected in the error box. The panel keeps
// kEarlier because Button21Click does not clear it.
TEST_F(MasterTest, AFailingMessageListAfterARefusalEndsInTheErrorBox) {
  h.Local().On("GetNextPartID", Reply().Long("Status", 2));
  h.Local().On("GetErori", Reply::Failure(E_FAIL, "GetErori a esuat"));
  h.Click("Button21");
  EXPECT_EQ(h.Errors(), (Lines{"GetErori a esuat"}));
  EXPECT_EQ(h.Panel(), kEarlier);
  EXPECT_TRUE(h.Messages().empty());
}

// --- Every button of the family without a server -----------------------------

TEST(MasterWithoutServer, EveryButtonEndsInTheErrorBoxAndSendsNothing) {
  // Every button the master handlers define, the switches and records included.
  const char* buttons[] = {"Button1",  "Button9",  "Button21", "Button15", "Button11", "Button12",
                           "Button13", "Button14", "Button35", "Button36", "Button27", "Button38",
                           "addpart",  "xxx",      "AddProduct0", "modiproduct"};
  FormHarness h;
  // After this click each handler is expected to report kNotConnectedMessage once and to call
  // nothing. The creation counts check that no click recreates a server, local or remote.
  h.Click("Button42");  // "Vostel = nil;"
  for (const char* button : buttons) {
    h.Click(button);
    EXPECT_EQ(h.Errors().back(), kNotConnectedMessage) << button;
  }
  EXPECT_EQ(h.Errors().size(), std::size(buttons));
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_TRUE(h.Local().Calls().empty());
  EXPECT_EQ(h.LocalCreations(), 1) << "none of these buttons creates the server";
  EXPECT_EQ(h.RemoteCreations(), 0);
}

// --- Lookup and behaviour switches ---------------------------------------

TEST_F(MasterTest, EachSwitchMakesExactlyItsOneCallAndShowsNothing) {
  // The expected value appears as the call log prints it: text in quotes, numbers bare. For
  // Button27 it is the untouched text of Edit2.
  const struct {
    const char* button;
    const char* operation;
    const char* sent;  // as the call log shows the value
  } cases[] = {
      {"Button11", "SetCautareNART", "\"CodExtern\""},   {"Button12", "SetCautareNART", "\"CodIntern\""},
      {"Button13", "SetCautareNPART", "\"CodExtern\""},  {"Button14", "SetCautareNPART", "\"CodIntern\""},
      {"Button35", "SetCautareNPART", "\"CodFiscal\""},  {"Button36", "SETIMPLICITACCEPTAT", "0"},
      {"Button27", "SETCLASA", "\"Edit2\""},
  };
  // With messages loaded, any stray message-list call would change the panel. The panel staying
  // kEarlier therefore proves the switches never ask for one.
  h.Local().Messages(kServerMessages);
  for (const auto& c : cases) {
    // Clearing the log for each case lets CallNames hold just this button's two calls. The two
    // clicks show that a switch repeats the same single call with nothing carried over.
    h.Local().ClearCalls();
    h.Click(c.button);
    h.Click(c.button);
    ASSERT_EQ(h.Local().CallNames(), (Lines{c.operation, c.operation})) << c.button;
    for (const auto& call : h.Local().Calls()) EXPECT_EQ(call.ins, (Lines{c.sent})) << c.button;
  }
  EXPECT_EQ(h.Panel(), kEarlier);
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_TRUE(h.Errors().empty());
}

TEST_F(MasterTest, SetClasaSendsTheTextOfEdit2Unchanged) {
  // Blanks, an empty text, a tab and non-ASCII bytes check that SendSwitch passes Edit2's text
  // through com::Bstr without trimming or other change.
  const char* texts[] = {"  clasa A  ", "", "\tMRF", "marfa", "Clas\xC4\x83 nou\xC4\x83"};
  for (const char* text : texts) {
    h.Form().Edit2->SetText(text);
    h.Click("Button27");
    EXPECT_EQ(SentText("SETCLASA"), text);
  }
  EXPECT_EQ(h.Panel(), kEarlier);
}

// A switch never touches the panel, so a failure shows only in the error box. The single logged
// call shows there is no retry.
TEST_F(MasterTest, AFailingSwitchIsReportedOnlyInTheErrorBox) {
  h.Local().On("SetCautareNPART", Reply::Failure(E_INVALIDARG, "Cheie necunoscuta"));
  h.Click("Button35");
  EXPECT_EQ(h.Errors(), (Lines{"Cheie necunoscuta"}));
  EXPECT_EQ(h.Panel(), kEarlier);
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_EQ(h.Local().CallNames(), (Lines{"SetCautareNPART"}));
}

// Any non-zero status gives the message list. With status 0, any non-zero flag, even -1 or 7,
// counts as existing. A fresh harness per case keeps the message lists from adding up.
TEST_F(MasterTest, CheckDocAnswersByStatusAndExistenceFlag) {
  const struct {
    LONG status, exists;
    const char* box;  // nullptr: the message list and no box
  } cases[] = {
      {0, 7, "BA EXISTA"}, {0, 1, "BA EXISTA"}, {0, -1, "BA EXISTA"}, {0, 0, "NU EXISTA"},
      {1, 7, nullptr},     {1, 0, nullptr},     {-3, 1, nullptr},     {2, 0, nullptr},
  };
  for (const auto& c : cases) {
    FormHarness fresh;
    for (const auto& line : kEarlier) fresh.Form().Erori->Append(line);
    fresh.Local().On("CheckDoc", Reply().Long("Status", c.status).Long("Exista", c.exists)).Messages(kServerMessages);
    fresh.Click("Button38");
    // The three in parameters are the default settings, with the number sent as a LONG.
    EXPECT_EQ(fresh.Local().Last("CheckDoc").ins, (Lines{"\"trez\"", "\"C\"", "445"}));
    if (c.box) {
      EXPECT_EQ(fresh.Messages(), (Lines{c.box})) << c.status << "/" << c.exists;
      EXPECT_TRUE(fresh.Panel().empty()) << "the panel is cleared first";
      EXPECT_EQ(fresh.Local().CountOf("GetErori"), 0);
    } else {
      EXPECT_TRUE(fresh.Messages().empty()) << c.status << "/" << c.exists;
      EXPECT_EQ(fresh.Panel(), kServerMessages);
    }
    EXPECT_TRUE(fresh.Errors().empty());
  }
}

// Erori->Clear runs before the settings are read and before the call, so the panel stays empty
// after the failure.
TEST_F(MasterTest, CheckDocFailingLeavesThePanelClearedAndShowsNoAnswer) {
  h.Local().On("CheckDoc", Reply::Failure(E_FAIL, "Documentul nu poate fi verificat"));
  h.Click("Button38");
  EXPECT_EQ(h.Errors(), (Lines{"Documentul nu poate fi verificat"}));
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_TRUE(h.Messages().empty());
}

// Numar goes through GetInt, so a negative number is sent as it is. The unconfigured reply gives
// status 0 and a zero flag, hence "NU EXISTA".
TEST_F(MasterTest, CheckDocSendsTheDocumentOfTheSettings) {
  h.Config().Set("Master", "CheckDoc.Tip", "fact");
  h.Config().Set("Master", "CheckDoc.Serie", "FV");
  h.Config().Set("Master", "CheckDoc.Numar", "-12");
  h.Click("Button38");
  EXPECT_EQ(h.Local().Last("CheckDoc").ins, (Lines{"\"fact\"", "\"FV\"", "-12"}));
  EXPECT_EQ(h.Messages(), (Lines{"NU EXISTA"}));
}

// The panel is cleared before GetInt runs, so it ends empty. The test expects a single error
// naming the key and no CheckDoc call.
TEST_F(MasterTest, CheckDocWithANumberThatIsNoIntegerClearsThePanelAndSendsNothing) {
  h.Config().Set("Master", "CheckDoc.Numar", "44x");
  h.Click("Button38");
  ASSERT_EQ(h.Errors().size(), 1u);
  EXPECT_NE(h.Errors()[0].find("CheckDoc.Numar"), std::string::npos) << h.Errors()[0];
  EXPECT_TRUE(h.Panel().empty());
  EXPECT_EQ(h.Local().CountOf("CheckDoc"), 0);
}

// --- Partner and product records -----------------------------------------

TEST_F(MasterTest, AddpartSendsA29FieldRecordEndingInTwoEmptyFields) {
  // The test checks the record's shape rather than its values, so the settings may hold another
  // partner as long as each field keeps its kind. 28 semicolons give 29 fields through Split, and
  // ";;" at the end leaves fields 28 and 29 empty.
  h.Click("addpart");
  const std::string record = SentText("addpart");
  EXPECT_EQ(CountOf(record, ';'), 28u);
  EXPECT_TRUE(record.ends_with(";;")) << record;
  EXPECT_EQ(CountOf(record, '~'), 0u) << "no list fields";
  const auto f = Split(record, ';');
  ASSERT_EQ(f.size(), 29u);
  // Indexing is unchecked, so the ASSERT_EQ above must stop the test first when there are fewer
  // than 29 fields.
  auto field = [&](int n) { return f[n - 1]; };  // counted from 1, as the server does

  EXPECT_TRUE(AllDigits(field(1), 4)) << field(1);
  EXPECT_EQ(Split(field(2), ' ').size(), 2u) << field(2);
  EXPECT_TRUE(CapitalWord(field(4))) << field(4);
  EXPECT_FALSE(field(5).empty());
  EXPECT_TRUE(AllDigits(field(6), 10)) << field(6);
  EXPECT_EQ(field(8), "PF");
  EXPECT_EQ(field(17), "0");
  EXPECT_TRUE(AllDigits(field(23), 5)) << field(23);
  EXPECT_TRUE(CapitalWord(field(25)) && field(25).size() == 2) << field(25);
  EXPECT_EQ(field(26), "PF");
  EXPECT_EQ(field(27), "0");
  // Each field without a value must be exactly empty, not a blank.
  for (int n : {3, 7, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 24, 28, 29})
    EXPECT_EQ(field(n), "") << "field " << n;
}

TEST_F(MasterTest, ModificaPartSendsA26FieldRecordWithTwoGroupsOfListsOfThree) {
  // 25 semicolons and no trailing one give 26 fields, the last of them non-empty.
  h.Click("xxx");
  const std::string record = SentText("ModificaPart");
  EXPECT_EQ(CountOf(record, ';'), 25u);
  EXPECT_FALSE(record.ends_with(";")) << record;
  const auto f = Split(record, ';');
  ASSERT_EQ(f.size(), 26u);
  auto field = [&](int n) { return f[n - 1]; };
  auto list = [&](int n) { return Split(field(n), '~'); };

  // These ten fields are the two groups of parallel lists. The loop requires each of them to hold
  // exactly three non-empty '~' elements and every other field to hold no '~'.
  const std::vector<int> listFields = {13, 14, 15, 16, 18, 19, 20, 21, 22, 24};
  for (int n = 1; n <= 26; ++n) {
    const bool isList = std::find(listFields.begin(), listFields.end(), n) != listFields.end();
    if (!isList) {
      EXPECT_EQ(CountOf(field(n), '~'), 0u) << "field " << n;
      continue;
    }
    const auto elements = list(n);
    ASSERT_EQ(elements.size(), 3u) << "field " << n << ": " << field(n);
    for (const auto& e : elements) EXPECT_FALSE(e.empty()) << "field " << n;
  }

  EXPECT_TRUE(CapitalWord(field(1)) && field(1).size() == 2) << field(1);
  EXPECT_FALSE(field(2).empty());
  // A capital letter followed by six digits, seven characters in all.
  EXPECT_TRUE(field(3).size() == 7 && std::isupper(static_cast<unsigned char>(field(3)[0])) &&
              AllDigits(field(3).substr(1), 6))
      << field(3);
  EXPECT_EQ(Split(field(4), ' ').size(), 1u) << field(4);
  EXPECT_TRUE(AllDigits(field(6), 6)) << field(6);
  EXPECT_EQ(Split(field(7), ' ').size(), 2u) << field(7);
  EXPECT_EQ(field(8), "");
  EXPECT_EQ(field(9), "");
  EXPECT_EQ(field(10), "1");
  EXPECT_EQ(field(11).front(), 'J');
  EXPECT_EQ(CountOf(field(11), '-'), 2u) << field(11);
  EXPECT_TRUE(AllDigits(field(17), 2)) << field(17);
  EXPECT_EQ(field(26), "PF");

  // First group: one word three times, three names, the locality three times,
  // three three-digit numbers.
  EXPECT_TRUE(CapitalWord(list(13)[0]) && list(13)[0].size() == 3) << field(13);
  // All three elements of field 13 equal its first one.
  EXPECT_EQ(list(13), Lines(3, list(13)[0]));
  // Each element of field 15 repeats field 4, the partner's locality.
  EXPECT_EQ(list(15), Lines(3, field(4)));
  for (const auto& number : list(16)) EXPECT_TRUE(AllDigits(number, 3)) << number;
  // Second group: three shops.
  for (const auto& name : list(18)) EXPECT_TRUE(name.starts_with("Mag.")) << name;
  // The shop numbers must have 5, 4 and 4 digits, matching the sample "31001~3102~3103".
  EXPECT_TRUE(AllDigits(list(20)[0], 5) && AllDigits(list(20)[1], 4) && AllDigits(list(20)[2], 4)) << field(20);
  EXPECT_EQ(list(22), Lines(3, "1"));
  EXPECT_TRUE(CapitalWord(list(24)[0]) && list(24)[0].size() == 2) << field(24);
  EXPECT_EQ(list(24), Lines(3, list(24)[0]));
  EXPECT_TRUE(CapitalWord(field(23))) << field(23);
  EXPECT_TRUE(CapitalWord(field(25)) && field(25).size() == 2) << field(25);
}

// The two product records are short enough to compare literally with the defaults.
TEST_F(MasterTest, TheProductRecordsAreSentExactly) {
  h.Click("AddProduct0");
  h.Click("modiproduct");
  EXPECT_EQ(SentText("AddProduct0"), "3781;1;;0;BUC;1;9");
  EXPECT_EQ(SentText("modiproduct"), "111;222;;;");
}

// Setting each key to "alt;" plus the key name shows that every button reads its own setting on
// the click, not the compiled default.
TEST_F(MasterTest, EachRecordIsTheOneOfTheSettings) {
  const struct {
    const char* button;
    const char* operation;
    const char* key;
  } cases[] = {{"addpart", "addpart", "addpart.Record"},
               {"xxx", "ModificaPart", "ModificaPart.Record"},
               {"AddProduct0", "AddProduct0", "AddProduct0.Record"},
               {"modiproduct", "modiproduct", "modiproduct.Record"}};
  for (const auto& c : cases) {
    h.Config().Set("Master", c.key, std::string("alt;") + c.key);
    h.Click(c.button);
    EXPECT_EQ(SentText(c.operation), std::string("alt;") + c.key);
  }
}

// The loader is expected to keep ';' and '~' inside the value, trailing empty fields included, and
// to give no warning.
TEST_F(MasterTest, ARecordFromTheSettingsFileKeepsItsSeparatorsAndEmptyTrailingFields) {
  std::vector<std::string> warnings;
  h.Config().LoadText("[Master]\naddpart.Record = 9;Ion Pop;;;~;;\n", "test.ini",
                      [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_TRUE(warnings.empty());
  h.Click("addpart");
  EXPECT_EQ(SentText("addpart"), "9;Ion Pop;;;~;;");
}

// The table mirrors kRecords. addpart and ModificaPart ask for messages on status 0, the product
// buttons on status 1. Any other status appends the done line, and modiproduct has none, so its
// panel ends empty. SendRecord clears first, so kEarlier never remains.
TEST_F(MasterTest, EachRecordStatusGivesTheMessagesOrTheHandlersLine) {
  const std::string added = "Partenerul a fost adaugat cu succes !";
  const std::string changed = "Partenerul a fost modificat cu succes !";
  const Lines messages = kServerMessages;
  const struct {
    const char* button;
    const char* operation;
    LONG status;
    Lines panel;
  } cases[] = {
      {"addpart", "addpart", 0, messages},         {"addpart", "addpart", 1, {added}},
      {"addpart", "addpart", -1, {added}},         {"addpart", "addpart", 2, {added}},
      {"xxx", "ModificaPart", 0, messages},        {"xxx", "ModificaPart", 1, {changed}},
      {"xxx", "ModificaPart", -1, {changed}},      {"xxx", "ModificaPart", 2, {changed}},
      {"AddProduct0", "AddProduct0", 0, {added}},  {"AddProduct0", "AddProduct0", 1, messages},
      {"AddProduct0", "AddProduct0", -1, {added}}, {"AddProduct0", "AddProduct0", 2, {added}},
      {"modiproduct", "modiproduct", 0, {}},       {"modiproduct", "modiproduct", 1, messages},
      {"modiproduct", "modiproduct", -1, {}},      {"modiproduct", "modiproduct", 2, {}},
  };
  for (const auto& c : cases) {
    FormHarness fresh;
    for (const auto& line : kEarlier) fresh.Form().Erori->Append(line);
    fresh.Local().On(c.operation, Reply().Long("Status", c.status)).Messages(messages);
    fresh.Click(c.button);
    EXPECT_EQ(fresh.Panel(), c.panel) << c.button << " status " << c.status;
    // GetErori runs once exactly when the messages were shown.
    EXPECT_EQ(fresh.Local().CountOf("GetErori"), c.panel == messages ? 1 : 0) << c.button << " " << c.status;
    EXPECT_TRUE(fresh.Messages().empty()) << "records answer only in the panel";
    EXPECT_TRUE(fresh.Errors().empty());
  }
}

// One harness serves every case. The line appended before each click must vanish, which proves
// Clear runs each time, while the empty Variant from GetErori adds nothing. GetErori is counted
// once per case, four times in all.
TEST_F(MasterTest, ARefusedRecordWithoutAMessageArrayLeavesThePanelEmpty) {
  const struct {
    const char* button;
    const char* operation;
    LONG status;
  } cases[] = {{"addpart", "addpart", 0},
               {"xxx", "ModificaPart", 0},
               {"AddProduct0", "AddProduct0", 1},
               {"modiproduct", "modiproduct", 1}};
  for (const auto& c : cases) {
    h.Form().Erori->Append("earlier line");
    h.Local().On(c.operation, Reply().Long("Status", c.status));
    h.Local().On("GetErori", Reply().Value(0, com::Variant()));
    h.Click(c.button);
    EXPECT_TRUE(h.Panel().empty()) << c.button;
    EXPECT_EQ(h.Local().Last(c.operation).name, c.operation);
  }
  EXPECT_EQ(h.Local().CountOf("GetErori"), 4);
  EXPECT_TRUE(h.Errors().empty());
}

TEST_F(MasterTest, ClickingARecordButtonTwiceShowsOnlyTheSecondAnswer) {
  // The two replies are expected to be used in order, the refusal first. Because SendRecord clears
  // the panel, the done line replaces the messages instead of following them.
  h.Local().On("addpart", Reply().Long("Status", 0)).On("addpart", Reply().Long("Status", 1));
  h.Local().Messages(kServerMessages);
  h.Click("addpart");
  EXPECT_EQ(h.Panel(), kServerMessages);
  h.Click("addpart");
  EXPECT_EQ(h.Panel(), (Lines{"Partenerul a fost adaugat cu succes !"}));
}

TEST_F(MasterTest, AFailingRecordCallLeavesThePanelEmpty) {
  for (const char* button : {"addpart", "xxx", "AddProduct0", "modiproduct"}) {
    FormHarness fresh;
    for (const auto& line : kEarlier) fresh.Form().Erori->Append(line);
    // Every record operation fails, so whichever one the button calls fails. The panel ends empty
    // because Clear comes before the call.
    for (const char* op : {"addpart", "ModificaPart", "AddProduct0", "modiproduct"})
      fresh.Local().On(op, Reply::Failure(E_FAIL, "Baza de date blocata"));
    fresh.Click(button);
    EXPECT_EQ(fresh.Errors(), (Lines{"Baza de date blocata"})) << button;
    EXPECT_TRUE(fresh.Panel().empty()) << button;
    EXPECT_EQ(fresh.Local().CountOf("GetErori"), 0) << button;
  }
}

// --- Against the reference server, in-process ------------------------------

// A form whose server is the reference server on a private in-memory store.
class MasterReferenceServerForm : public ::testing::Test, protected testing::ReferenceServerForm {
 protected:
  // The rows of a list query that takes no arguments, asked through F.
  Lines Rows(HRESULT (STDMETHODCALLTYPE IVostelObject::*query)(LONG*, VARIANT*)) const {
    // Starts at -1 so that a call which never writes the status fails the check below.
    LONG status = -1;
    com::Variant rows;
    form_->Call(query, &status, rows.Out());
    EXPECT_EQ(status, 0);
    return com::ReadTextList(rows.Get());
  }
  Lines Products() const {
    LONG status = -1;
    com::Variant rows;
    com::Bstr since;
    form_->Call(&IVostelObject::GETPRODUCTS, since.Get(), &status, rows.Out());
    EXPECT_EQ(status, 0);
    return com::ReadTextList(rows.Get());
  }
  // True when one row holds both texts, anywhere in it and in either order.
  static bool AnyRowHolds(const Lines& rows, std::string_view a, std::string_view b) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
      return row.find(a) != std::string::npos && row.find(b) != std::string::npos;
    });
  }
};

// The same, with the first company of the server's list selected.
class MasterAgainstReferenceServer : public MasterReferenceServerForm {
 protected:
  // Runs in order: fetch the company list, select its first entry, then send that selection. The
  // tests below rely on a company being set, and the first of them asserts that the panel stayed
  // empty.
  MasterAgainstReferenceServer() {
    form_->GetFirmeClick();
    form_->LFirme->SetItemIndex(0);
    form_->SetNumeFirmaClick();
  }
};

TEST_F(MasterAgainstReferenceServer, TheSamplePartnerIsAddedAndShowsAmongThePartners) {
  ASSERT_TRUE(form_->Erori->Lines().empty()) << "the company is set";
  // The partner must be absent before the click, so the later check shows that the click added it.
  ASSERT_FALSE(AnyRowHolds(Rows(&IVostelObject::GetParteneri), "4712", "Maria Ionescu"));
  form_->addpartClick();
  EXPECT_EQ(Panel(), (Lines{"Partenerul a fost adaugat cu succes !"}));
  EXPECT_TRUE(AnyRowHolds(Rows(&IVostelObject::GetParteneri), "4712", "Maria Ionescu"));

  // The same partner a second time is refused, with the server's reasons.
  form_->addpartClick();
  // The second add is expected to be refused: the panel holds the server's reasons, which name the
  // code and say "exista deja", and no done line.
  const Lines refused = Panel();
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(std::count(refused.begin(), refused.end(), "Partenerul a fost adaugat cu succes !"), 0);
  EXPECT_TRUE(AnyRowHolds(refused, "4712", "exista deja")) << ::testing::PrintToString(refused);
}

// ModificaPart is expected to succeed both when the partner is missing and, on the second click,
// when it exists.
TEST_F(MasterAgainstReferenceServer, TheSamplePartnerIsChangedWithItsDelegatesAndShops) {
  form_->xxxClick();
  EXPECT_EQ(Panel(), (Lines{"Partenerul a fost modificat cu succes !"}));
  EXPECT_TRUE(AnyRowHolds(Rows(&IVostelObject::GetParteneri), "TM", "Casa Verde"));
  form_->xxxClick();  // now an existing partner
  EXPECT_EQ(Panel(), (Lines{"Partenerul a fost modificat cu succes !"}));
}

// Same sequence for the product; the refusal is expected to name the code and contain "exista".
TEST_F(MasterAgainstReferenceServer, TheSampleProductIsAddedThenRefusedAsADuplicate) {
  ASSERT_FALSE(AnyRowHolds(Products(), "3781", "BUC"));
  form_->AddProduct0Click();
  EXPECT_EQ(Panel(), (Lines{"Partenerul a fost adaugat cu succes !"}));
  EXPECT_TRUE(AnyRowHolds(Products(), "3781", "BUC"));

  form_->AddProduct0Click();
  const Lines refused = Panel();
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(std::count(refused.begin(), refused.end(), "Partenerul a fost adaugat cu succes !"), 0);
  EXPECT_TRUE(AnyRowHolds(refused, "3781", "exista")) << ::testing::PrintToString(refused);
}

// modiproduct's success appends no line, so the earlier line is cleared and the panel stays empty.
// The product list then holds both codes of the record.
TEST_F(MasterAgainstReferenceServer, TheSampleProductChangeLeavesThePanelEmpty) {
  form_->Erori->Append("earlier line");
  form_->modiproductClick();
  EXPECT_TRUE(Panel().empty());
  EXPECT_TRUE(AnyRowHolds(Products(), "111", "222"));
}

TEST_F(MasterAgainstReferenceServer, CodesVersionsSwitchesAndTheDocumentCheckAreAnswered) {
  form_->Button1Click();
  form_->Button9Click();
  form_->Button21Click();
  form_->Button15Click();
  form_->Button38Click();
  for (auto button : {&TForm1::Button11Click, &TForm1::Button12Click, &TForm1::Button13Click, &TForm1::Button14Click,
                      &TForm1::Button35Click, &TForm1::Button36Click})
    (form_.get()->*button)();
  form_->Edit2->SetText("MRF");
  form_->Button27Click();
  const Lines& boxes = app_.Messages();
  // Switches show no box, so the five boxes come from Button1, Button9, Button21, Button15 and
  // Button38 in that order. The first, the GenCodart code, is only counted.
  ASSERT_EQ(boxes.size(), 5u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[1], " OK ") << "a store with articles has a next code";
  EXPECT_FALSE(boxes[2].empty()) << "the next partner identifier";
  EXPECT_TRUE(boxes[3].starts_with("VM = ") && boxes[3].find("\rVS = ") != std::string::npos) << boxes[3];
  EXPECT_TRUE(boxes[4] == "BA EXISTA" || boxes[4] == "NU EXISTA") << boxes[4];
  // Button38 cleared the panel last and, having answered with a box, added nothing to it.
  EXPECT_TRUE(Panel().empty());
}

// Without the company fixture each record is refused. A non-empty panel with neither done line
// means each call came back with its own record's message status.
TEST_F(MasterReferenceServerForm, WithoutACompanyTheRecordsAreRefusedWithTheServersMessages) {
  for (auto button : {&TForm1::addpartClick, &TForm1::xxxClick, &TForm1::AddProduct0Click, &TForm1::modiproductClick}) {
    (form_.get()->*button)();
    const Lines panel = Panel();
    EXPECT_FALSE(panel.empty());
    for (const char* done : {"Partenerul a fost adaugat cu succes !", "Partenerul a fost modificat cu succes !"})
      EXPECT_EQ(std::count(panel.begin(), panel.end(), done), 0);
  }
}

}  // namespace
}  // namespace console
