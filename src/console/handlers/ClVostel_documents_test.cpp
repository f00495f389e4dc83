// Uploads, import runs and warehouse submissions against the fake server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/files/documents_file.h"
#include "console/testing/form_harness.h"
#include "console/testing/reference_server_form.h"
#include "server/object/vostel_object.h"
#include "ui/lines.h"

namespace console {
namespace {

using testing::FakeServer;
using testing::FormHarness;
using testing::HarnessOptions;
using testing::Reply;
using Lines = std::vector<std::string>;

// What a string-array argument held: its bounds, element type and texts.
struct ArrayArgument {
  LONG lower = 0;
  LONG upper = 0;
  VARTYPE vt = VT_EMPTY;
  Lines texts;
};

// Describes argument `index` of a recorded call. When the variant has no VT_ARRAY flag or no array
// pointer, only `vt` is filled and the bounds stay 0 and 0 with no texts, so a caller's check of
// `vt` catches a non-array argument. Otherwise it reads the bounds of dimension 1 and the texts
// through com::ReadTextList.
ArrayArgument ArgumentOf(const FakeServer::Call& call, size_t index) {
  const VARIANT& v = call.args.at(index)->Get();
  ArrayArgument a;
  a.vt = v.vt;
  if (!(v.vt & VT_ARRAY) || !v.parray) return a;
  // A failed dimension check is only recorded, and the bounds are still read from dimension 1.
  EXPECT_EQ(SafeArrayGetDim(v.parray), 1u);
  SafeArrayGetLBound(v.parray, 1, &a.lower);
  SafeArrayGetUBound(v.parray, 1, &a.upper);
  a.texts = com::ReadTextList(v);
  return a;
}

// The argument of the last SendDocFile: a one-dimensional string array with
// bounds 0 and n - 1; its texts.
Lines SentLines(FakeServer& server) {
  // Last gives the newest SendDocFile, so after several clicks this checks the latest upload only.
  const ArrayArgument a = ArgumentOf(server.Last("SendDocFile"), 0);
  EXPECT_EQ(a.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(a.lower, 0);
  // An empty list must have upper bound -1: lower 0 and upper 0 - 1. Four lines give upper 3.
  EXPECT_EQ(a.upper, static_cast<LONG>(a.texts.size()) - 1);
  return a.texts;
}

// A harness whose panel already holds one line, so that tests see whether a
// handler clears it or appends below it.
class DocumentsTest : public ::testing::Test {
 protected:
  // The line "inainte" tells the three outcomes apart: an empty panel means it was cleared,
  // {"inainte"} means it was left alone, and lines after "inainte" mean the handler appended.
  DocumentsTest() { h.Form().Erori->Append("inainte"); }
  FormHarness h;
};

// --- Uploads -----------------------------------------------------------------

struct UploadRow {
  // Name of the control that the harness clicks.
  const char* button;
  const char* folderFile;  // where the default built-in path leads inside the harness folder
};
// Each upload button with the file, relative to the harness folder, that its default path resolves
// to; the drive letters C: and E: map to the folders c and e.
const UploadRow kUploads[] = {
    {"SendDocComanda", "c/comenzi.txt"},      {"Button16", "c/incasari.txt"},
    {"Button32", "c/BonConsum_293.txt"},      {"SENDTRANSF", "c/transfer_505.txt"},
    {"sasasas", "e/retur.txt"},               {"SendMonetar", "e/monetar.txt"},
    {"snc", "c/NC.TXT"},                      {"sendplati", "e/PLATI.TXT"},
};

class UploadTest : public DocumentsTest, public ::testing::WithParamInterface<UploadRow> {};

TEST_P(UploadTest, SendsTheLinesOfTheBuiltInFileAndShowsNothing) {
  // The content mixes CR LF, a blank line, a lone CR and a lone LF, with spaces around the first
  // line. The expected result splits on each of the three endings, keeps the spaces and the empty
  // line, and adds no element after the final newline, which gives four elements.
  h.WriteFile(GetParam().folderFile, "  a;1 \r\n\r\nb\rc\n");
  h.Click(GetParam().button);
  // Exactly one server call: an upload never asks for GetErori.
  EXPECT_EQ(h.Local().CallNames(), Lines{"SendDocFile"});
  EXPECT_EQ(SentLines(h.Local()), (Lines{"  a;1 ", "", "b", "c"}));
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_TRUE(h.Errors().empty());
  EXPECT_TRUE(h.Cursors().empty());
}

// No file is written, so the built-in path is missing. Only the start and end of the error are
// matched, because the path in between depends on the harness folder.
TEST_P(UploadTest, AMissingFileIsOneErrorBoxAndNothingIsSent) {
  h.Click(GetParam().button);
  ASSERT_EQ(h.Errors().size(), 1u);
  EXPECT_THAT(h.Errors()[0], ::testing::AllOf(::testing::StartsWith("Cannot open file \""),
                                               ::testing::EndsWith("\". No such file or directory")));
  EXPECT_TRUE(h.Local().Calls().empty());
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
}

// An empty file still calls SendDocFile, with bounds 0 and -1 (SentLines checks them).
TEST_P(UploadTest, AnEmptyFileSendsNoElements) {
  h.WriteFile(GetParam().folderFile, "");
  h.Click(GetParam().button);
  EXPECT_EQ(SentLines(h.Local()), Lines{});
}

// Each button name becomes the suffix of the test name, so the names in the table must be distinct
// and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(BuiltInPaths, UploadTest, ::testing::ValuesIn(kUploads),
                         [](const auto& info) { return std::string(info.param.button); });

TEST_F(DocumentsTest, TheDialogsFileIsSentAndACancelledDialogSendsNoElements) {
  // The file picked in the dialog begins with three mark bytes. The expected lines do not contain
  // them, so the mark is removed before the lines are split.
  const std::string path = h.WriteFile("ales/facturi.txt", "\xEF\xBB\xBF" "FACT;1\r\nFACT;2\r\n");
  h.QueueDialog(path);
  h.Click("SenDocFile");
  EXPECT_EQ(SentLines(h.Local()), (Lines{"FACT;1", "FACT;2"}));

  // A cancelled dialog still calls SendDocFile, with an empty array: the count reaches 2 and the
  // last call has no elements.
  h.QueueDialogCancel();
  h.Click("SenDocFile");
  EXPECT_EQ(h.Local().CountOf("SendDocFile"), 2);
  EXPECT_EQ(SentLines(h.Local()), Lines{});
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
  EXPECT_TRUE(h.Errors().empty());
}

// A dialog path on drive C: with backslashes leads to the harness folder c, with the backslashes
// read as folder separators.
TEST_F(DocumentsTest, TheDialogMayNameAFileOnADrive) {
  h.WriteFile("c/docs/f.txt", "x\r\n");
  h.QueueDialog("C:\\docs\\f.txt");
  h.Click("SenDocFile");
  EXPECT_EQ(SentLines(h.Local()), Lines{"x"});
}

// Without a mark, the bytes are decoded with the Text.AnsiCodePage setting. The setting is read
// again on each click, because changing it between two clicks changes the lines sent from the same
// bytes.
TEST_F(DocumentsTest, FilesWithoutAMarkAreDecodedInTheAnsiCodePageSetting) {
  h.WriteFile("c/comenzi.txt", "Bra\xBAov\r\n\xC8\x99");
  h.Config().Set("Text", "AnsiCodePage", "1250");
  h.Click("SendDocComanda");
  EXPECT_EQ(SentLines(h.Local()), (Lines{"Braşov", "Č™"}));
  h.Config().Set("Text", "AnsiCodePage", "65001");
  h.Click("SendDocComanda");
  EXPECT_EQ(SentLines(h.Local()), (Lines{"Bra\xEF\xBF\xBDov", "ș"}));
}

// The setting is written in capitals, but the file sits under mixed-case names. The path still
// resolves, so each part of the path is matched without regard to letter case.
TEST_F(DocumentsTest, TheBuiltInPathIsASettingAndMatchesNamesWithoutLetterCase) {
  h.WriteFile("e/Plati/plati.txt", "PLT;1\r\n");
  h.Config().Set("Paths", "Plati", "E:\\PLATI\\PLATI.TXT");
  h.Click("sendplati");
  EXPECT_EQ(SentLines(h.Local()), Lines{"PLT;1"});
}

// The failure's description becomes the only error box. GetErori is not called and the panel is
// not touched.
TEST_F(DocumentsTest, AFailingSendDocFileIsAnErrorBoxWithoutMessages) {
  h.WriteFile("c/NC.TXT", "NC;1\r\n");
  h.Local().On("SendDocFile", Reply::Failure(E_FAIL, "Prea multe linii"));
  h.Click("snc");
  EXPECT_EQ(h.Errors(), Lines{"Prea multe linii"});
  EXPECT_EQ(h.Local().CallNames(), Lines{"SendDocFile"});
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
}

// After the server is dropped, an upload does not create a new one. Each click, even one whose
// dialog was cancelled, ends in kNotConnectedMessage, and the creation count stays at the single
// creation made when the harness started.
TEST_F(DocumentsTest, UploadsWithoutAServerEndAtTheCallAndCreateNone) {
  h.Click("Button42");  // "Vostel = nil;"
  h.WriteFile("c/comenzi.txt", "CMD;1\r\n");
  h.Click("SendDocComanda");
  h.QueueDialogCancel();
  h.Click("SenDocFile");
  EXPECT_EQ(h.Errors(), (Lines{std::string(kNotConnectedMessage), std::string(kNotConnectedMessage)}));
  EXPECT_EQ(h.LocalCreations(), 1);
  EXPECT_TRUE(h.Local().Calls().empty());
}

// --- Import runs ---------------------------------------------------------------

struct RunRow {
  // Name of the checking operation; checkPosition is its expected dispatch position.
  const char* button;
  const char* check;
  int checkPosition;
  // Name of the import operation, with its expected dispatch position.
  const char* import;
  int importPosition;
  // Text that comes before the count on the panel's second line.
  const char* countPrefix;
};
// Several kinds share a count prefix. In the last row, ImportPlati is both the button and the
// operation.
const RunRow kRuns[] = {
    {"Button3", "VerifFacturi", 6, "ImportFacturi", 8, "Facturi importate : "},
    {"Button8", "VerifComenzi", 32, "ImportComenzi", 31, "Comenzi importate : "},
    {"Button17", "VerifIncasari", 79, "ImportIncasari", 80, "documente importate : "},
    {"Button33", "VerifBonuriConsum", 66, "ImportBonuriConsum", 67, "Facturi importate : "},
    {"IMPTRANSF", "VerifTransferuri", 82, "ImportTransferuri", 83, "Transferuri importate : "},
    {"sdgsgsd", "VerifIntrari", 84, "ImportIntrari", 85, "Facturi intrare importate : "},
    {"BStartImpMonetar", "VerifMonetare", 96, "ImportMonetare", 97, "Monetare importate : "},
    {"bnc", "VerifNoteContabile", 108, "ImportNoteContabile", 109, "Note contebile importate : "},
    {"ImportPlati", "VerifPlati", 119, "ImportPlati", 120, "documente importate : "},
};

class ImportRunTest : public DocumentsTest, public ::testing::WithParamInterface<RunRow> {
 protected:
  // Clears earlier replies for the check, the import and GetErori, so that each case in a loop
  // starts clean, then sets the check and import results and queues the messages that GetErori
  // returns.
  void Answer(LONG check, LONG count, Lines messages) {
    h.Local().Forget(GetParam().check);
    h.Local().Forget(GetParam().import);
    h.Local().Forget("GetErori");
    h.Local().On(GetParam().check, Reply().Long(0, check));
    h.Local().On(GetParam().import, Reply().Long(0, count));
    h.Local().Messages(std::move(messages));
  }
  // For example, "Comenzi importate : " + "3".
  std::string CountLine(const std::string& count) const { return GetParam().countPrefix + count; }
};

TEST_P(ImportRunTest, AnswersGiveTheirPanels) {
  const RunRow& row = GetParam();
  struct Case {
    LONG check;
    LONG count;
    Lines messages;
    Lines panel;
    Lines calls;
  };
  // A check result of 0 leads to the calls check and GetErori, and the panel holds only the
  // messages. Any other result, including -1 and 42, adds the import call and gives "Date valide",
  // the count line, then the messages. The count is printed as returned, including 0 and -7.
  const Case cases[] = {
      // Only a check result of 0 stops the run; the panel holds only the messages.
      {0, 5, {"Linia 2: cod necunoscut"}, {"Linia 2: cod necunoscut"}, {row.check, "GetErori"}},
      {0, 5, {}, {}, {row.check, "GetErori"}},
      {1, 3, {"ok"}, {"Date valide", CountLine("3"), "ok"}, {row.check, row.import, "GetErori"}},
      {-1, 3, {}, {"Date valide", CountLine("3")}, {row.check, row.import, "GetErori"}},
      {42, 0, {}, {"Date valide", CountLine("0")}, {row.check, row.import, "GetErori"}},
      {1, -7, {"m"}, {"Date valide", CountLine("-7"), "m"}, {row.check, row.import, "GetErori"}},
      // Messages holding CR LF become several lines.
      {1, 2, {"a\r\nb", "c\r\nd"}, {"Date valide", CountLine("2"), "a", "b", "c", "d"},
       {row.check, row.import, "GetErori"}},
      {0, 0, {"x\r\ny"}, {"x", "y"}, {row.check, "GetErori"}},
  };
  // Each case first puts "inainte" back and forgets the recorded calls, so every case proves on
  // its own that the run clears the panel.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "check " << c.check << ", count " << c.count);
    h.Form().Erori->Append("inainte");
    h.Local().ClearCalls();
    Answer(c.check, c.count, c.messages);
    h.Click(row.button);
    EXPECT_EQ(h.Panel(), c.panel);
    EXPECT_EQ(h.Local().CallNames(), c.calls);
  }
  EXPECT_TRUE(h.Errors().empty());
  EXPECT_TRUE(h.Messages().empty());
  // One creation in total: every run reuses the server made when the harness started.
  EXPECT_EQ(h.LocalCreations(), 1);
}

TEST_P(ImportRunTest, CallsTheCheckFirstAtItsPosition) {
  Answer(1, 1, {});
  h.Click(GetParam().button);
  ASSERT_EQ(h.Local().Calls().size(), 3u);
  EXPECT_EQ(h.Local().Calls()[0].position, GetParam().checkPosition);
  EXPECT_EQ(h.Local().Calls()[1].position, GetParam().importPosition);
  // GetErori is always dispatched at position 7, after the two run calls.
  EXPECT_EQ(h.Local().Calls()[2].position, 7);
}

// "Date valide" is already on the panel when the import fails. The failure stops the run before
// GetErori, so the queued message never appears.
TEST_P(ImportRunTest, AFailingImportLeavesOnlyDateValide) {
  h.Local().On(GetParam().check, Reply().Long(0, 1));
  h.Local().On(GetParam().import, Reply::Failure(E_FAIL, "Import intrerupt"));
  h.Local().Messages({"nu se arata"});
  h.Click(GetParam().button);
  EXPECT_EQ(h.Panel(), Lines{"Date valide"});
  EXPECT_EQ(h.Errors(), Lines{"Import intrerupt"});
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0);
}

// The panel is cleared before the check is called, so a failing check leaves it empty.
TEST_P(ImportRunTest, AFailingCheckLeavesTheClearedPanel) {
  h.Local().On(GetParam().check, Reply::Failure(E_FAIL, "Baza blocata"));
  h.Click(GetParam().button);
  EXPECT_EQ(h.Panel(), Lines{});
  EXPECT_EQ(h.Errors(), Lines{"Baza blocata"});
  EXPECT_EQ(h.Local().CallNames(), Lines{GetParam().check});
}

// A GetErori failure keeps "Date valide" and the count line already written, and only adds an
// error box.
TEST_P(ImportRunTest, FailingMessagesKeepTheLinesBeforeThem) {
  h.Local().On(GetParam().check, Reply().Long(0, 1));
  h.Local().On(GetParam().import, Reply().Long(0, 4));
  h.Local().On("GetErori", Reply::Failure(E_FAIL, "Mesaje indisponibile"));
  h.Click(GetParam().button);
  EXPECT_EQ(h.Panel(), (Lines{"Date valide", CountLine("4")}));
  EXPECT_EQ(h.Errors(), Lines{"Mesaje indisponibile"});
}

// Unlike uploads, a run creates a server when none is held (creations reach 2). It keeps that
// server, so a second click creates none and the form reports itself connected.
TEST_P(ImportRunTest, CreatesTheServerWhenNoneIsHeldAndKeepsIt) {
  h.Click("Button42");
  Answer(1, 2, {});
  h.Click(GetParam().button);
  EXPECT_EQ(h.LocalCreations(), 2);
  EXPECT_EQ(h.Panel(), (Lines{"Date valide", CountLine("2")}));
  h.Click(GetParam().button);
  EXPECT_EQ(h.LocalCreations(), 2);
  EXPECT_TRUE(h.Form().Connected());
}

// The panel still holds "inainte", so creation is tried before the panel is cleared. The error
// text is the creation failure's description, and no call reaches the server.
TEST_P(ImportRunTest, AFailedCreationLeavesThePanelAsItWas) {
  h.Click("Button42");
  h.FailLocalCreation("Class not registered, ClassID: {9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}");
  h.Click(GetParam().button);
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
  EXPECT_EQ(h.Errors(), Lines{"Class not registered, ClassID: {9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}"});
  EXPECT_FALSE(h.Form().Connected());
  EXPECT_TRUE(h.Local().Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, ImportRunTest, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.button); });

// --- Warehouse submissions -----------------------------------------------------

struct SubmissionRow {
  const char* button;
  const char* operation;
  Lines records;
};
// Fixed records for each button. For SetInvetoryORDERS, the button name and the operation name
// differ in spelling and case.
const SubmissionRow kSubmissions[] = {
    {"SETRECEIVINGLIST", "SETRECEIVINGLIST", {"1;RO123456;36925845;0908190349;2.0000;Buc;1;1;1;;"}},
    {"SetInvetoryORDERS", "SETINVENTORYORDERS", {";1;2009-08-19 04:06:35.06;1;36925845;0908190349;2.0000;"}},
    {"setPickedList", "setPickedList",
     {"XL5-2;222;SSS1;1;Buc;DEP;1", "XL5-2;222;SSS2;1;Buc;DEP;1", "XL5-2;222;SSS4;1;Buc;DEP;1"}},
    {"SetDeliveryOrders", "SetDeliveryOrders", {"1;RO123456;36925845;0908190349;2.0000;Buc;1;1;1;;"}},
    {"ActualizAcceptat", "ActualizAcceptat", {"23;06.04.2011;11111;10", "24;06.04.2011;22222;11"}},
};

class SubmissionTest : public DocumentsTest, public ::testing::WithParamInterface<SubmissionRow> {};

TEST_P(SubmissionTest, SendsTheRecordsCharacterForCharacter) {
  h.Click(GetParam().button);
  EXPECT_EQ(h.Local().CallNames(), (Lines{GetParam().operation, "GetErori"}));  // result 0 by default
  const ArrayArgument a = ArgumentOf(h.Local().Last(GetParam().operation), 0);
  EXPECT_EQ(a.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(a.lower, 0);
  // Three records give upper bound 2.
  EXPECT_EQ(a.upper, static_cast<LONG>(GetParam().records.size()) - 1);
  EXPECT_EQ(a.texts, GetParam().records);
}

// Each nonzero result, positive or negative, gives one "Import OK" box. GetErori is never called
// and the panel stays as it was.
TEST_P(SubmissionTest, AnyResultButZeroShowsImportOkAndLeavesThePanel) {
  for (LONG result : {1, -1, 2}) {
    h.Local().On(GetParam().operation, Reply().Long(1, result));
    h.Click(GetParam().button);
  }
  EXPECT_EQ(h.Messages(), (Lines{"Import OK", "Import OK", "Import OK"}));
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0);
}

// A result of 0 appends the GetErori messages below the panel, which is not cleared. CR LF splits
// a message into lines, and the two clicks use the two queued message sets in order.
TEST_P(SubmissionTest, RefusalsAppendTheMessagesBelowThePanel) {
  h.Local().On(GetParam().operation, Reply().Long(1, 0));
  h.Local().Messages({"Linia 1: cod\r\ngresit"}).Messages({"Linia 1: a doua oara"});
  h.Click(GetParam().button);
  h.Click(GetParam().button);
  EXPECT_EQ(h.Panel(), (Lines{"inainte", "Linia 1: cod", "gresit", "Linia 1: a doua oara"}));
  EXPECT_TRUE(h.Messages().empty());
}

// A failed submission shows only the error box: no message box and no change to the panel.
TEST_P(SubmissionTest, AFailureIsAnErrorBoxOnly) {
  h.Local().On(GetParam().operation, Reply::Failure(E_FAIL, "Depozit indisponibil"));
  h.Click(GetParam().button);
  EXPECT_EQ(h.Errors(), Lines{"Depozit indisponibil"});
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
}

INSTANTIATE_TEST_SUITE_P(Lists, SubmissionTest, ::testing::ValuesIn(kSubmissions),
                         [](const auto& info) { return std::string(info.param.button); });

// The records come from the setting, split at each bar. An empty setting gives zero elements with
// upper bound -1, not one empty text.
TEST_F(DocumentsTest, RecordListsAreSettingsSeparatedByBars) {
  h.Config().Set("Documents", "setPickedList.Records", "A;1|B;2");
  h.Click("setPickedList");
  EXPECT_EQ(ArgumentOf(h.Local().Last("setPickedList"), 0).texts, (Lines{"A;1", "B;2"}));
  h.Config().Set("Documents", "setPickedList.Records", "");
  h.Click("setPickedList");
  const ArrayArgument none = ArgumentOf(h.Local().Last("setPickedList"), 0);
  EXPECT_EQ(none.texts, Lines{});
  EXPECT_EQ(none.upper, -1);
}

// The recorded inputs are text forms: numbers as they are, strings quoted. Only result 1 gives the
// "gata" box. Results 0, 2 and -1 each append that click's GetErori message below the panel, with
// no further box.
TEST_F(DocumentsTest, SetCantReceptiiSendsItsArgumentsAndOnlyOneIsGata) {
  h.Local().On("SetCantReceptii", Reply().Long(4, 1));
  h.Click("Button39");
  const auto& call = h.Local().Last("SetCantReceptii");
  EXPECT_EQ(call.position, 148);
  EXPECT_EQ(call.ins[0], "798");
  EXPECT_EQ(call.ins[1], "\"NIR\"");
  EXPECT_EQ(call.ins[2], "305");
  const ArrayArgument a = ArgumentOf(call, 3);
  EXPECT_EQ(a.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(a.lower, 0);
  EXPECT_EQ(a.upper, 0);
  EXPECT_EQ(a.texts, Lines{"1;1;23"});
  EXPECT_EQ(h.Messages(), Lines{"gata"});
  EXPECT_EQ(h.Panel(), Lines{"inainte"});

  Lines expected{"inainte"};
  for (LONG result : {0, 2, -1}) {
    h.Local().On("SetCantReceptii", Reply().Long(4, result));
    h.Local().Forget("GetErori");
    h.Local().Messages({"refuzat " + std::to_string(result)});
    h.Click("Button39");
    expected.push_back("refuzat " + std::to_string(result));
  }
  EXPECT_EQ(h.Panel(), expected);
  EXPECT_EQ(h.Messages(), Lines{"gata"});
}

// Only the exact status "0" is a refusal, which appends the GetErori messages. Any other text,
// even an empty one, "00" or " 0", is shown as a message box exactly as received.
TEST_F(DocumentsTest, ReceivingStatusZeroIsARefusalAndAnyOtherTextIsShown) {
  struct Case {
    const char* status;
    Lines messageBoxes;
    Lines panel;
  };
  const Case cases[] = {
      {"0", {}, {"inainte", "Receptie necunoscuta"}},
      {"", {""}, {"inainte"}},
      {"00", {"00"}, {"inainte"}},
      {" 0", {" 0"}, {"inainte"}},
      {"Receptionat 5/7", {"Receptionat 5/7"}, {"inainte"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Each case uses a new harness, so message boxes and panels from earlier cases do not build
    // up.
    FormHarness fresh;
    fresh.Form().Erori->Append("inainte");
    fresh.Local().On("GETRECEIVINGSTATUS", Reply().Text(3, c.status));
    fresh.Local().Messages({"Receptie necunoscuta"});
    fresh.Click("ss");
    // The three inputs are fixed and recorded in their quoted form.
    EXPECT_EQ(fresh.Local().Last("GETRECEIVINGSTATUS").ins, (Lines{"\"R717359\"", "\"XL5\"", "\"a1589\""}));
    EXPECT_EQ(fresh.Messages(), c.messageBoxes);
    EXPECT_EQ(fresh.Panel(), c.panel);
  }
}

// Nonzero results (1 and -3) show nothing. The path reaches the server as a quoted text with
// escaped backslashes.
TEST_F(DocumentsTest, GetDocFromFilePassesThePathTextAndShowsNothingWhenAccepted) {
  for (LONG result : {1, -3}) {
    h.Local().On("GetDocFromFile", Reply().Long(1, result));
    h.Click("Button20");
  }
  EXPECT_EQ(h.Local().Last("GetDocFromFile").ins, Lines{"\"c:\\\\comanda.ini\""});
  EXPECT_EQ(h.Local().CallNames(), (Lines{"GetDocFromFile", "GetDocFromFile"}));
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_EQ(h.Panel(), Lines{"inainte"});

  // A result of 0 appends the GetErori message below the panel and shows no error box.
  h.Local().On("GetDocFromFile", Reply().Long(1, 0));
  h.Local().Messages({"Fisierul nu exista"});
  h.Click("Button20");
  EXPECT_EQ(h.Panel(), (Lines{"inainte", "Fisierul nu exista"}));
  EXPECT_TRUE(h.Errors().empty());
}

// With no server, each of the eight warehouse buttons gives one kNotConnectedMessage and creates
// no server, either local or remote.
TEST_F(DocumentsTest, WarehouseButtonsWithoutAServerEndAtTheCallAndCreateNone) {
  h.Click("Button42");
  for (const char* button : {"SETRECEIVINGLIST", "SetInvetoryORDERS", "setPickedList", "SetDeliveryOrders",
                             "ActualizAcceptat", "Button39", "ss", "Button20"})
    h.Click(button);
  EXPECT_EQ(h.Errors(), Lines(8, std::string(kNotConnectedMessage)));
  EXPECT_EQ(h.LocalCreations(), 1);
  EXPECT_EQ(h.RemoteCreations(), 0);
  EXPECT_TRUE(h.Messages().empty());
  EXPECT_EQ(h.Panel(), Lines{"inainte"});
}

// A number setting that is not a whole number is rejected while the setting is read. The error
// names the setting's key, and no server call is made.
TEST_F(DocumentsTest, AMalformedNumberSettingEndsSetCantReceptiiBeforeTheCall) {
  h.Config().Set("Documents", "SetCantReceptii.Document", "79x");
  h.Click("Button39");
  ASSERT_EQ(h.Errors().size(), 1u);
  EXPECT_THAT(h.Errors()[0], ::testing::HasSubstr("SetCantReceptii.Document"));
  EXPECT_TRUE(h.Local().Calls().empty());
}


// --- The road against the reference server -------------------------------------

namespace fs = std::filesystem;

// Each built-in upload with the import run of its kind.
struct RoadRow {
  // Button that uploads the built-in file of a kind.
  const char* upload;
  // Button that runs that kind's check and import.
  const char* run;
  // Count prefix that the run's second panel line must start with.
  const char* countPrefix;
};
// Invoices (Button3) have no built-in upload here. The road tests upload them through the dialog.
const RoadRow kRoads[] = {
    {"SendDocComanda", "Button8", "Comenzi importate : "},
    {"Button16", "Button17", "documente importate : "},
    {"Button32", "Button33", "Facturi importate : "},
    {"SENDTRANSF", "IMPTRANSF", "Transferuri importate : "},
    {"sasasas", "sdgsgsd", "Facturi intrare importate : "},
    {"SendMonetar", "BStartImpMonetar", "Monetare importate : "},
    {"snc", "bnc", "Note contebile importate : "},
    {"sendplati", "ImportPlati", "documente importate : "},
};

// The number at the end of a count line with `prefix`, or -1.
long CountAfter(const std::string& line, const std::string& prefix) {
  // For example, "Facturi importate : 12" with that prefix gives 12, and a line with another
  // prefix gives -1. When no digits follow, strtol gives 0, which the callers' "greater than 0"
  // checks reject.
  if (!line.starts_with(prefix)) return -1;
  return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
}

// The shipped samples of the source tree (the one ctest names, else the one
// this file is in).
fs::path SamplesFolder() {
  const char* source = std::getenv("VOSTEL_SOURCE_DIR");
  // A non-empty environment value wins. Otherwise the folder is found three parent steps up from
  // this file's compiled path.
  if (source && *source) return fs::path(source) / "samples";
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples";
}

// The shipped invoices followed by one whose partner does not exist, and the
// number of that last line.
std::pair<std::string, size_t> InvoicesWithABadOne() {
  // The sample is read with code page 1250, its lines are joined again with CR LF, and one extra
  // line is added. The returned number is its 1-based position: ten sample lines give 11.
  const Lines invoices = ReadDocumentFile((SamplesFolder() / "facturi.txt").string(), 1250);
  std::string bytes;
  for (const std::string& line : invoices) bytes += line + "\r\n";
  bytes += "FACT;FV;9999;05.12.2024;99999999;DEP;ART1;1;1.00;19;\r\n";
  return {bytes, invoices.size() + 1};
}

// A form whose local creation makes a reference server object on a private
// in-memory store; the drives C: and E: hold the shipped samples, as the
// program prepares them at start.
class RoadTest : public ::testing::Test, protected testing::ReferenceServerForm {
 protected:
  RoadTest() : ReferenceServerForm({.ansiCodePage = 1250, .documentsFolder = "c"}) {}
  void SetUp() override {
    // Without the samples, the whole test is skipped rather than failed.
    if (!fs::exists(SamplesFolder() / "facturi.txt")) GTEST_SKIP() << "no samples in " << SamplesFolder();
    for (const char* drive : {"c", "e"}) {
      fs::create_directories(folder_ + "/" + drive);
      // Both drive folders get a full copy of the samples. Overwriting lets SetUp run over
      // leftovers.
      fs::copy(SamplesFolder(), folder_ + "/" + drive, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // These settings map drive letters to the folders, which is how a path with C: or E: is
    // resolved.
    settings_->Set("Drives", "C", folder_ + "/c");
    settings_->Set("Drives", "E", folder_ + "/e");
  }

  // The company of the samples and its last working month, chosen as a user does.
  void ChooseCompanyAndMonth() {
    // The order matters: GetFirme fills the company list, GetLuni fills the month list for the
    // chosen company, and only then are both choices sent. An ASSERT that fails in this helper
    // ends only the helper, not the calling test.
    Click("GetFirme");
    const Lines companies = form_->LFirme->Items();
    auto agromec = std::find(companies.begin(), companies.end(), "Agromec Banat SA");
    ASSERT_NE(agromec, companies.end());
    form_->LFirme->SetItemIndex(static_cast<int>(agromec - companies.begin()));
    Click("GetLuni");
    ASSERT_GT(form_->LLuni->Count(), 0);
    // The months are taken as sorted, so the last item is the latest month.
    form_->LLuni->SetItemIndex(form_->LLuni->Count() - 1);  // sorted: the latest month last
    Click("SetNumeFirma");
    Click("SetLunaLucru");
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    // An empty panel shows that both choices were accepted without messages.
    ASSERT_EQ(Panel(), Lines{}) << "company and month accepted";
  }
};

TEST_F(RoadTest, InvoicesPickedInTheDialogPassTheCheckAndAreImported) {
  ChooseCompanyAndMonth();
  form_->Erori->Append("inainte");
  // C:\facturi.txt leads to the sample copied into folder c.
  app_.QueueDialogAnswer("C:\\facturi.txt");
  Click("SenDocFile");
  EXPECT_EQ(Panel(), Lines{"inainte"}) << "the upload shows nothing";
  Click("Button3");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  const Lines panel = Panel();
  ASSERT_GE(panel.size(), 2u);
  EXPECT_EQ(panel[0], "Date valide");
  EXPECT_GT(CountAfter(panel[1], "Facturi importate : "), 0) << panel[1];

  // Imported once, the same invoices no longer pass the check.
  Click("Button3");
  // On the second run, the check refuses invoices that were already imported, so the panel holds
  // messages instead of "Date valide".
  EXPECT_FALSE(Panel().empty());
  EXPECT_NE(Panel().front(), "Date valide");
}

TEST_F(RoadTest, EveryBuiltInUploadWorksOutOfTheBoxAndItsRunImports) {
  for (const RoadRow& road : kRoads) {
    SCOPED_TRACE(road.upload);
    // The company and month are chosen again in each pass, because the server restarted at the end
    // of the previous pass holds no choice.
    ChooseCompanyAndMonth();
    Click(road.upload);
    Click(road.run);
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    const Lines panel = Panel();
    ASSERT_GE(panel.size(), 2u) << (panel.empty() ? "" : panel.front());
    EXPECT_EQ(panel[0], "Date valide") << panel[0];
    EXPECT_GT(CountAfter(panel[1], road.countPrefix), 0) << panel[1];
    Click("Button42");  // a fresh server, and with it a fresh store, for the next kind
    Click("Button43");
  }
}

TEST_F(RoadTest, AFailingCheckShowsOnlyTheServersLineNumberedMessages) {
  ChooseCompanyAndMonth();
  const auto [bytes, badLineNumber] = InvoicesWithABadOne();
  const std::string path = folder_ + "/c/gresit.txt";
  // Written in binary mode so that the CR LF endings reach the file unchanged.
  std::ofstream(path, std::ios::binary) << bytes;

  form_->Erori->Append("inainte");
  app_.QueueDialogAnswer(path);
  Click("SenDocFile");
  Click("Button3");
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  const Lines panel = Panel();
  ASSERT_FALSE(panel.empty());
  const std::string badLine = "Linia " + std::to_string(badLineNumber) + ":";
  // Only the server's numbered messages may remain. "inainte" is gone because the run clears the
  // panel.
  EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](const std::string& l) { return l.starts_with("Linia "); }))
      << "only the messages: " << ::testing::PrintToString(panel);
  EXPECT_TRUE(std::any_of(panel.begin(), panel.end(), [&](const std::string& l) { return l.starts_with(badLine); }))
      << ::testing::PrintToString(panel);
}

// The road through the built program: vostelcl --headless with the reference
// server registered in a registry of the test's own, and HOME and the XDG
// folders in a fresh temporary folder, so the console prepares its drive
// folders with the shipped samples exactly as on a fresh machine.
class HeadlessRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("VOSTEL_BINARY_DIR");
    // Each requirement that is missing skips the test: a run outside ctest, unbuilt programs or no
    // samples.
    if (!binary || !*binary) GTEST_SKIP() << "VOSTEL_BINARY_DIR is not set (run through ctest)";
    bin_ = fs::path(binary) / "bin";
    const fs::path library = fs::path(binary) / "lib" / "libVostelServer.so";
    if (!fs::exists(bin_ / "vostelcl") || !fs::exists(bin_ / "vostel-regsvr") || !fs::exists(library))
      GTEST_SKIP() << "vostelcl, vostel-regsvr or the reference server library is not built";
    if (!fs::exists(SamplesFolder() / "facturi.txt")) GTEST_SKIP() << "no samples in " << SamplesFolder();
    // mkdtemp replaces the trailing XXXXXX in place, so home_ is a mutable string whose buffer it
    // rewrites.
    home_ = fs::temp_directory_path() / "vostel-road-XXXXXX";
    ASSERT_NE(::mkdtemp(home_.data()), nullptr);
    // Registers the server library in the registry under home_, which Run points
    // VOSTEL_COM_REGISTRY at.
    ASSERT_EQ(Run("vostel-regsvr", "'" + library.string() + "'", ""), 0) << Read("stderr");
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code form keeps TearDown from throwing. home_ is empty when SetUp skipped before
    // creating it.
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }

  // Runs a program of the build with `script` as its standard input; its
  // exit status.
  int Run(const std::string& program, const std::string& args, const std::string& script) {
    std::ofstream(home_ + "/stdin", std::ios::binary) << script;
    // Every run gets the same isolated HOME, configuration, data and registry folders and a fixed
    // locale. Standard input, output and error all go through files in home_.
    const std::string command = "env HOME='" + home_ + "' XDG_CONFIG_HOME='" + home_ + "/config' XDG_DATA_HOME='" +
                                home_ + "/data' VOSTEL_COM_REGISTRY='" + home_ + "/registry' LC_ALL=C.UTF-8 '" +
                                (bin_ / program).string() + "' " + args + " < '" + home_ + "/stdin' > '" + home_ +
                                "/stdout' 2> '" + home_ + "/stderr'";
    const int raw = std::system(command.c_str());
    // The exit status, or -1 when the program did not exit normally, for example when a signal
    // ended it.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(home_ + "/" + name, std::ios::binary);
    // The whole file as bytes. A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The output of `vostelcl --headless` for `script`, as lines.
  Lines Console(const std::string& script) {
    // A nonzero exit is recorded as a failure, but the output is still returned for the checks
    // that follow.
    EXPECT_EQ(Run("vostelcl", "--headless", script), 0) << Read("stderr");
    return ui::SplitText(Read("stdout"));
  }

  // The panels that the script's "panel" commands printed, in order; any
  // other output line (an error or message box) goes to `other`.
  static std::vector<Lines> Panels(const Lines& out, Lines& other) {
    std::vector<Lines> panels;
    for (size_t i = 0; i < out.size(); ++i) {
      int n = 0;
      // A "panel N" line starts a panel made of the next N lines. Output "panel 2", "Date valide",
      // "Facturi importate : 5", "error: x" gives one panel of two lines, with "error: x" in
      // `other`.
      if (std::sscanf(out[i].c_str(), "panel %d", &n) == 1) {
        panels.emplace_back(out.begin() + static_cast<long>(i) + 1, out.begin() + static_cast<long>(i) + 1 + n);
        i += static_cast<size_t>(n);
      } else {
        other.push_back(out[i]);
      }
    }
    return panels;
  }

  // The company of the samples and its last working month, as a user picks them.
  static constexpr const char* kChoose =
      "click GetFirme\n"
      "select LFirme Agromec Banat SA\n"
      "click GetLuni\n"
      "select LLuni 2024.12\n"
      "click SetNumeFirma\n"
      "click SetLunaLucru\n";

  // Folder holding the built programs.
  fs::path bin_;
  // Temporary folder for HOME, the configuration, data and registry folders, and the redirected
  // input and output.
  std::string home_;
};

TEST_F(HeadlessRoadTest, EveryUploadWorksOutOfTheBoxAndItsRunImports) {
  // The expected panels, in order: the dialog upload, the invoice run, one panel per road, and the
  // final GetDocFromFile, which makes 2 + std::size(kRoads) + 1.
  std::string script = kChoose;
  script += "dialog open C:\\facturi.txt\nclick SenDocFile\npanel\nclick Button3\npanel\n";
  for (const RoadRow& road : kRoads) script += std::string("click ") + road.upload + "\nclick " + road.run + "\npanel\n";
  script += "click Button20\npanel\n";  // the server reads c:\comanda.ini from the same drive folder
  Lines other;
  const std::vector<Lines> panels = Panels(Console(script), other);
  EXPECT_EQ(other, Lines{}) << "no error box and no message box";
  ASSERT_EQ(panels.size(), 2 + std::size(kRoads) + 1) << Read("stdout");

  EXPECT_EQ(panels[0], Lines{}) << "company and month accepted, the upload shows nothing";
  ASSERT_GE(panels[1].size(), 2u) << ::testing::PrintToString(panels[1]);
  EXPECT_EQ(panels[1][0], "Date valide");
  EXPECT_GT(CountAfter(panels[1][1], "Facturi importate : "), 0) << panels[1][1];
  for (size_t i = 0; i < std::size(kRoads); ++i) {
    const Lines& panel = panels[2 + i];
    SCOPED_TRACE(kRoads[i].upload);
    ASSERT_GE(panel.size(), 2u) << ::testing::PrintToString(panel);
    EXPECT_EQ(panel[0], "Date valide");
    EXPECT_GT(CountAfter(panel[1], kRoads[i].countPrefix), 0) << panel[1];
  }
  // An accepted GetDocFromFile adds nothing, so the last panel equals the one printed before it.
  EXPECT_EQ(panels.back(), panels[panels.size() - 2]) << "an accepted GetDocFromFile shows nothing";
}

TEST_F(HeadlessRoadTest, AFailingCheckShowsOnlyTheServersLineNumberedMessages) {
  const auto [bytes, badLineNumber] = InvoicesWithABadOne();
  // The data folder under home_ holds the console's drive C:, so the file written here is what
  // C:\gresit.txt names.
  fs::create_directories(home_ + "/data/vostel/drives/c");
  std::ofstream(home_ + "/data/vostel/drives/c/gresit.txt", std::ios::binary) << bytes;
  Lines other;
  const std::vector<Lines> panels = Panels(
      Console(std::string(kChoose) + "type Erori inainte\ndialog open C:\\gresit.txt\nclick SenDocFile\nclick Button3\npanel\n"),
      other);
  EXPECT_EQ(other, Lines{});
  ASSERT_EQ(panels.size(), 1u);
  const Lines& panel = panels[0];
  ASSERT_FALSE(panel.empty());
  EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](const std::string& l) { return l.starts_with("Linia "); }))
      << "only the messages: " << ::testing::PrintToString(panel);
  const std::string badLine = "Linia " + std::to_string(badLineNumber) + ":";
  EXPECT_TRUE(std::any_of(panel.begin(), panel.end(), [&](const std::string& l) { return l.starts_with(badLine); }))
      << ::testing::PrintToString(panel);
}

TEST_F(HeadlessRoadTest, AMissingBuiltInFileIsOneErrorBoxAndNothingIsSent) {
  // The Comenzi setting points the built-in upload at a missing file.
  std::ofstream(home_ + "/settings.ini") << "[Paths]\nComenzi=C:\\lipsa\\comenzi.txt\n";
  EXPECT_EQ(Run("vostelcl", "--headless --trace --settings '" + home_ + "/settings.ini'",
                std::string(kChoose) + "click SendDocComanda\n"),
            0);
  const Lines out = ui::SplitText(Read("stdout"));
  // The only output is the error box. With --trace on, stderr must not mention SendDocFile, which
  // proves that nothing was sent.
  ASSERT_EQ(out.size(), 1u) << Read("stdout");
  EXPECT_TRUE(out[0].starts_with("error: Cannot open file \"") && out[0].ends_with("comenzi.txt\". No such file or directory"))
      << out[0];
  EXPECT_EQ(Read("stderr").find("SendDocFile"), std::string::npos) << Read("stderr");
}

}  // namespace
}  // namespace console
