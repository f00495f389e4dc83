/*
 * Runs Session against a fresh in-memory store: the fixture picks a company and working month, and
 * each test drives operations and reads back their outcome codes and the message list from
 * GetErori. Sample documents are read from the samples folder as bytes, decoded and split into
 * lines, then sent with SendDocFile, checked with Verif and imported. Their effect is read back
 * through the list queries. The order the session needs is company, then month, then upload, then
 * Verif or Import, and several tests skip one step to check the refusal that names it. A
 * parameterised suite repeats the check, import and show path for each document kind.
 */
#include "server/logic/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/logic/doc_file.h"

namespace server {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Opens the sample in binary so DecodeText sees the file's own bytes; the file name goes with the
// expectation, so a sample that cannot be read is named in the failure.
std::vector<std::string> SampleLines(const std::string& name) {
  std::ifstream in(std::string(VOSTEL_SAMPLES_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return SplitLines(DecodeText(bytes.str()));
}

// A fresh store and a session on the first company of the sorted list with
// its latest working month, where the samples belong.
class SessionTest : public ::testing::Test {
 protected:
  // Each test builds its own ":memory:" store, so imports never leak between tests. session_ is
  // declared after store_, so the store it is given is already constructed.
  SessionTest() : store_(":memory:"), session_(store_, DocumentFolders{}) {}

  // Sorting makes the choice independent of the order GetFirme and GetLuni return. The labels
  // start with a four-digit year and have the month at characters 5 and 6, so string order is date
  // order and back() is the latest month; a label starting "2024" with "12" at 5–6 selects
  // December 2024. A failed ASSERT here leaves only this helper, not the calling test.
  void ChooseSampleCompanyAndMonth() {
    auto companies = session_.GetFirme();
    std::sort(companies.begin(), companies.end());
    ASSERT_EQ(session_.SetNumeFirma(companies.front()), 1);
    auto months = session_.GetLuni(companies.front());
    std::sort(months.begin(), months.end());
    const std::string& latest = months.back();
    ASSERT_EQ(session_.SetLunaLucru(std::stoi(latest.substr(0, 4)), std::stoi(latest.substr(5, 2))), 1)
        << latest;
  }

  // Substring match over every row, for checks where only part of a row's fields is known.
  bool AnyRowContains(const std::vector<std::string>& rows, const std::string& text) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }

  Store store_;
  Session session_;
};

// SetLunaLucru with no company is refused and points to SetNumeFirma. An unknown company is named
// back in the message. With a known company, a month outside its list is refused and the message
// shows it as month.year ("1.2031").
TEST_F(SessionTest, CompanyAndMonthAreRefusedWithAMessageWhenUnknown) {
  EXPECT_EQ(session_.SetLunaLucru(2024, 12), 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("SetNumeFirma")));
  EXPECT_EQ(session_.SetNumeFirma("Nu Exista SRL"), 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("Nu Exista SRL")));
  ASSERT_EQ(session_.SetNumeFirma("Agromec Banat SA"), 1);
  EXPECT_EQ(session_.SetLunaLucru(2031, 1), 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("1.2031")));
  EXPECT_EQ(session_.SetLunaLucru(2024, 12), 1);
}

// Every company must offer at least twelve months, each label long enough for both slices the
// fixture takes.
TEST_F(SessionTest, MonthLabelsCarryYearAndMonthWhereTheConsoleReadsThem) {
  for (const std::string& company : session_.GetFirme()) {
    auto months = session_.GetLuni(company);
    ASSERT_GE(months.size(), 12u) << company;
    for (const std::string& label : months) {
      ASSERT_GE(label.size(), 7u);
      EXPECT_TRUE(IsDigits(label.substr(0, 4)) && IsDigits(label.substr(5, 2))) << label;
    }
  }
}

TEST_F(SessionTest, GetEroriRepeatsTheLastListAndEveryOtherOperationReplacesIt) {
  session_.SetNumeFirma("Nu Exista SRL");
  auto first = session_.GetErori();
  ASSERT_THAT(first, Not(IsEmpty()));
  EXPECT_EQ(session_.GetErori(), first);
  session_.SetNumeFirma("Agromec Banat SA");
  EXPECT_THAT(session_.GetErori(), Not(Contains(HasSubstr("Nu Exista SRL"))));
}

TEST_F(SessionTest, TheRoadOfAnInvoiceImport) {
  ChooseSampleCompanyAndMonth();
  // A file with a bad line among good ones: every problem named by its line.
  session_.SendDocFile({"FACT;FV;9001;05.12.2024;502;DEP;ART1;10;32.50;19;",
                        "FACT;FV;9001;05.11.2024;502;DEP;NUEXISTA;x;32.50;19;",
                        "", "FACT;FV;9002;12.12.2024;1529;DEP"});
  EXPECT_EQ(session_.Verif(DocKind::Facturi), 0);
  auto problems = session_.GetErori();
  EXPECT_THAT(problems, Contains(AllOf(StartsWith("Linia 2:"), HasSubstr("Data"))));
  EXPECT_THAT(problems, Contains(AllOf(StartsWith("Linia 2:"), HasSubstr("NUEXISTA"))));
  EXPECT_THAT(problems, Contains(AllOf(StartsWith("Linia 2:"), HasSubstr("Cantitate"))));
  EXPECT_THAT(problems, Contains(AllOf(StartsWith("Linia 4:"), HasSubstr("are 6 campuri"))));
  // Importing an invalid upload writes nothing.
  EXPECT_EQ(session_.Import(DocKind::Facturi), 0);
  // A refused import must leave no trace: no sales row holds document 9001.
  EXPECT_FALSE(AnyRowContains(session_.List("GetVanzari").rows, ";9001;"));

  session_.SendDocFile(SampleLines("facturi.txt"));
  ASSERT_EQ(session_.Verif(DocKind::Facturi), 1) << ::testing::PrintToString(session_.GetErori());
  // Import answers the number of documents stored, here 3 from the sample, not the number of
  // lines.
  EXPECT_EQ(session_.Import(DocKind::Facturi), 3);
  ListResult sales = session_.List("GetVanzari");
  EXPECT_EQ(sales.status, 0);
  EXPECT_TRUE(AnyRowContains(sales.rows, "FACT;FV;9001;05.12.2024;502;"));
  EXPECT_TRUE(AnyRowContains(sales.rows, "FACT;FV;9003;16.12.2024;165843;"));

  // The same documents again: the check names the line of each.
  EXPECT_EQ(session_.Verif(DocKind::Facturi), 0);
  // Verif runs again over the same upload: each document is now a duplicate, reported on the line
  // that carries it, and Import refuses too.
  EXPECT_THAT(session_.GetErori(), Contains(AllOf(StartsWith("Linia 1:"), HasSubstr("FV 9001 exista deja"))));
  EXPECT_EQ(session_.Import(DocKind::Facturi), 0);
}

// Preconditions are met one at a time, and each refusal names the operation still missing:
// SetNumeFirma, then SetLunaLucru, then SendDocFile.
TEST_F(SessionTest, ChecksRefuseWithAMessageWithoutCompanyMonthOrUpload) {
  EXPECT_EQ(session_.Verif(DocKind::Comenzi), 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("SetNumeFirma")));
  session_.SetNumeFirma("Agromec Banat SA");
  EXPECT_EQ(session_.Verif(DocKind::Comenzi), 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("SetLunaLucru")));
  session_.SetLunaLucru(2024, 12);
  session_.SendDocFile({});
  EXPECT_EQ(session_.Verif(DocKind::Comenzi), 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("SendDocFile")));
  // An upload of another kind holds no lines of this one.
  session_.SendDocFile(SampleLines("NC.TXT"));
  EXPECT_EQ(session_.Verif(DocKind::Comenzi), 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("CMD")));
}

// Each sample checks and imports cleanly in a fresh store and then shows in
// the list query of its kind.
struct SampleCase {
  const char* file;
  DocKind kind;
  // Value Import must return for the sample.
  int documents;
  const char* query;  // operation whose rows show the import
  const char* row;    // text one of its rows holds afterwards
};

class SampleImportTest : public SessionTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleImportTest, ChecksImportsAndShows) {
  const SampleCase& c = GetParam();
  ChooseSampleCompanyAndMonth();
  session_.SendDocFile(SampleLines(c.file));
  ASSERT_EQ(session_.Verif(c.kind), 1) << ::testing::PrintToString(session_.GetErori());
  ASSERT_EQ(session_.Import(c.kind), c.documents) << ::testing::PrintToString(session_.GetErori());
  std::vector<std::string> rows;
  std::string query = c.query;
  // Queries that need arguments get values that fit the samples (December 2024, voucher 293,
  // document 505 of type 2, partner 165843, a fiscal code). The rest go through List by name,
  // which throws for a query that needs more than the company.
  if (query == "getlistaincasari") rows = session_.getlistaincasari(2024, 12, 2024, 12, 0).rows;
  else if (query == "GetInfoBon") rows = session_.GetInfoBon(293).rows;
  else if (query == "GetInfoIesiriExt") rows = session_.GetInfoIesiriExt(2, 505).rows;
  else if (query == "GetComenziNefacturate") {
    session_.SetParamComenziNefacturate(165843);
    rows = session_.GetComenziNefacturate().rows;
  } else if (query == "GetTranzactiiInCurs") rows = session_.GetTranzactiiInCurs().rows;
  else if (query == "GetDetaliisold") rows = session_.GetDetaliisold("RO 9876543").rows;
  else rows = session_.List(query).rows;
  EXPECT_TRUE(AnyRowContains(rows, c.row)) << c.query << " " << ::testing::PrintToString(rows);
  // After the import every document of the sample already exists, so a second check must fail.
  EXPECT_EQ(session_.Verif(c.kind), 0) << "a second import must be refused";
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleImportTest,
    ::testing::Values(SampleCase{"facturi.txt", DocKind::Facturi, 3, "GetVanzari", "FACT;FV;9002;12.12.2024;1529"},
                      SampleCase{"comenzi.txt", DocKind::Comenzi, 2, "GetComenziNefacturate", "8001;10.12.2024;165843"},
                      SampleCase{"incasari.txt", DocKind::Incasari, 2, "getlistaincasari", "CH;9001;15.12.2024;502"},
                      SampleCase{"BonConsum_293.txt", DocKind::BonuriConsum, 1, "GetInfoBon", "293;16.12.2024;PRD;OTEL10"},
                      SampleCase{"transfer_505.txt", DocKind::Transferuri, 1, "GetInfoIesiriExt", "2;505;18.12.2024;DEP;ART1"},
                      SampleCase{"retur.txt", DocKind::Intrari, 2, "getintr", "FZ;7781;20.12.2024;2101"},
                      SampleCase{"monetar.txt", DocKind::Monetare, 1, "GetVanzari", "MON;Z;1245;31.12.2024"},
                      SampleCase{"NC.TXT", DocKind::NoteContabile, 1, "GetTranzactiiInCurs", "NC;301;31.12.2024"},
                      SampleCase{"PLATI.TXT", DocKind::Plati, 1, "GetDetaliisold", "INTR;FZ 24121"}),
    [](const auto& info) {
      // gtest test names allow only letters, digits and underscores; dropping every other
      // character turns "BonConsum_293.txt" into "BonConsum293txt".
      std::string name = info.param.file;
      name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
                 name.end());
      return name;
    });

TEST_F(SessionTest, ImportedMovementsChangeStockAndBalances) {
  ChooseSampleCompanyAndMonth();
  // Takes the first row starting with the prefix and parses the field after its last ';' as the
  // quantity; no matching row counts as 0.
  auto stock_of = [&](const std::string& prefix) {
    for (const auto& row : session_.List("GetStocart").rows)
      if (row.rfind(prefix, 0) == 0) return std::stod(row.substr(row.rfind(';') + 1));
    return 0.0;
  };
  double before = stock_of("MAG;ART1;");
  session_.SendDocFile(SampleLines("transfer_505.txt"));
  ASSERT_EQ(session_.Import(DocKind::Transferuri), 1);
  // The transfer sample moves 20 units of ART1 into the MAG warehouse.
  EXPECT_DOUBLE_EQ(stock_of("MAG;ART1;"), before + 20);

  auto sold_before = session_.GetSoldPart("RO 1234567").rows;
  session_.SendDocFile(SampleLines("incasari.txt"));
  ASSERT_EQ(session_.Import(DocKind::Incasari), 2);
  // The second query spells the fiscal code in lower case with no space; the test only requires
  // the rows to differ from those taken before the payments.
  EXPECT_NE(session_.GetSoldPart("ro1234567").rows, sold_before);
}

// Order 24121 of partner 165843 is unbilled before the import and gone afterwards, because one of
// the sample invoices refers to it.
TEST_F(SessionTest, AnInvoiceThatBillsAnOrderTakesItOffTheUnbilledList) {
  ChooseSampleCompanyAndMonth();
  session_.SetParamComenziNefacturate(165843);
  ASSERT_TRUE(AnyRowContains(session_.GetComenziNefacturate().rows, "24121;03.12.2024"));
  session_.SendDocFile(SampleLines("facturi.txt"));
  ASSERT_EQ(session_.Import(DocKind::Facturi), 3);
  EXPECT_FALSE(AnyRowContains(session_.GetComenziNefacturate().rows, "24121;03.12.2024"));
}

// With the default keys (partners by CodIntern, articles by CodExtern), "CL502" and "1001" do not
// resolve, so the order is refused. After switching both keys the same line checks. CodFiscal is
// accepted as a partner key but not as an article key, and an empty key throws.
TEST_F(SessionTest, SearchKeysDecideHowDocumentsNamePartnersAndArticles) {
  ChooseSampleCompanyAndMonth();
  session_.SendDocFile({"CMD;8500;10.12.2024;CL502;1001;5;32.50"});
  EXPECT_EQ(session_.Verif(DocKind::Comenzi), 0);
  session_.SetCautareNPART("CodExtern");
  session_.SetCautareNART("CodIntern");
  EXPECT_EQ(session_.Verif(DocKind::Comenzi), 1) << ::testing::PrintToString(session_.GetErori());
  session_.SetCautareNPART("CodFiscal");
  session_.SendDocFile({"CMD;8500;10.12.2024;RO 1234567;1001;5;32.50"});
  EXPECT_EQ(session_.Verif(DocKind::Comenzi), 1) << ::testing::PrintToString(session_.GetErori());
  EXPECT_THROW(session_.SetCautareNART("CodFiscal"), InvalidArgument);
  EXPECT_THROW(session_.SetCautareNPART(""), InvalidArgument);
}

// status 0 gives the count, and then each GetNextIstoricvanzari call hands out one line, setting
// end only on the last. Once drained, every call answers end with an empty line. An unknown
// partner yields status 1 and nothing to read, so the next call already reports the end.
TEST_F(SessionTest, SalesHistoryGivesItsCountThenOneLineACallWithTheEndFlagOnTheLast) {
  session_.SetNumeFirma("Agromec Banat SA");
  HistoryStart start = session_.GetIstoricvanzari(502, 2004, 2);
  ASSERT_EQ(start.status, 0);
  ASSERT_GT(start.count, 1);
  for (int i = 1; i <= start.count; ++i) {
    HistoryLine line = session_.GetNextIstoricvanzari();
    EXPECT_FALSE(line.line.empty());
    EXPECT_EQ(line.end != 0, i == start.count) << i;
  }
  HistoryLine after = session_.GetNextIstoricvanzari();
  EXPECT_NE(after.end, 0);
  EXPECT_EQ(after.line, "");
  EXPECT_EQ(session_.GetIstoricvanzari(999999, 2004, 2).status, 1);
  EXPECT_EQ(session_.GetNextIstoricvanzari().end, 1);
}

// SETCLASA needs a company and refuses an unknown class such as "Edit2"; an empty class is
// accepted. SETIMPLICITACCEPTAT refuses 2 and accepts 0, and the unbilled-orders filter refuses a
// negative partner.
TEST_F(SessionTest, SwitchesRefuseValuesTheyCannotTake) {
  EXPECT_THROW(session_.SETCLASA("MRF"), InvalidArgument);  // no company yet
  session_.SetNumeFirma("Agromec Banat SA");
  EXPECT_THROW(session_.SETCLASA("Edit2"), InvalidArgument);
  EXPECT_NO_THROW(session_.SETCLASA("MRF"));
  EXPECT_NO_THROW(session_.SETCLASA(""));
  EXPECT_THROW(session_.SETIMPLICITACCEPTAT(2), InvalidArgument);
  EXPECT_NO_THROW(session_.SETIMPLICITACCEPTAT(0));
  EXPECT_THROW(session_.SetParamComenziNefacturate(-1), InvalidArgument);
}

// With the default accepted state set to 0 before the import, the imported receptions are listed
// as "neacceptata".
TEST_F(SessionTest, DefaultAcceptedStateGoesToImportedReceptions) {
  ChooseSampleCompanyAndMonth();
  session_.SETIMPLICITACCEPTAT(0);
  session_.SendDocFile(SampleLines("retur.txt"));
  ASSERT_EQ(session_.Import(DocKind::Intrari), 2);
  EXPECT_TRUE(AnyRowContains(session_.List("GetReceptii").rows, "FZ 7781;DEP;-166.00;neacceptata"));
}

// status 0 means the question was answered and exists carries the answer. An unknown document type
// gives a non-zero status and a message naming the type.
TEST_F(SessionTest, CheckDocAnswersWhetherTheDocumentExists) {
  session_.SetNumeFirma("Agromec Banat SA");
  CheckDocResult seeded = session_.CheckDoc("trez", "C", 445);
  EXPECT_EQ(seeded.status, 0);
  EXPECT_NE(seeded.exists, 0);
  CheckDocResult missing = session_.CheckDoc("trez", "C", 446);
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.exists, 0);
  EXPECT_NE(session_.CheckDoc("xyz", "C", 445).status, 0);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("xyz")));
}

// SetDataReferinta has no outcome, so every call reports through the message list: an unreadable
// date is named back, a valid one is echoed, and an empty string clears the date ("stearsa").
TEST_F(SessionTest, ReferenceDateIsReadOrRefusedWithAMessage) {
  session_.SetDataReferinta("Edit1");
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("Edit1")));
  session_.SetDataReferinta("15.12.2024");
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("15.12.2024")));
  session_.SetDataReferinta("");
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("stearsa")));
}

// Without a company each operation refuses in its own sense: lists 1, addpart 0, AddProduct0 1,
// warehouse submissions 0, GETRECEIVINGSTATUS "0", GenCodart 0. GetMonede still answers, since it
// needs no company.
TEST_F(SessionTest, OperationsOnCompanyDataNeedACompany) {
  EXPECT_EQ(session_.List("GetParteneri").status, 1);
  EXPECT_THAT(session_.GetErori(), Contains(HasSubstr("SetNumeFirma")));
  // The national nomenclatures do not.
  EXPECT_EQ(session_.List("GetMonede").status, 0);
  EXPECT_EQ(session_.addpart(""), 0);
  EXPECT_EQ(session_.AddProduct0(""), 1);
  EXPECT_EQ(session_.SETRECEIVINGLIST({"x"}), 0);
  EXPECT_EQ(session_.GETRECEIVINGSTATUS("R717359", "XL5", "a1589"), "0");
  EXPECT_EQ(session_.GenCodart(), 0);
}

TEST_F(SessionTest, UploadsBeyondTheLimitAreRefused) {
  EXPECT_THROW(session_.SendDocFile(std::vector<std::string>(Session::kMaxUploadLines + 1)), InvalidArgument);
  EXPECT_NO_THROW(session_.SendDocFile({std::string(100000, 'x')}));
  session_.SetNumeFirma("Agromec Banat SA");
  session_.SetLunaLucru(2024, 12);
  EXPECT_EQ(session_.Verif(DocKind::Facturi), 0);
  EXPECT_THAT(session_.GetErori(), Contains(StartsWith("Linia 1:")));
}

}  // namespace
}  // namespace server
