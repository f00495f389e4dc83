/*
 * Tests the document checks, the all-or-nothing import and the Layout/Marker pairing against an
 * in-memory store. A fixture gives every test the seeded company and December 2024 as the working
 * month, so the dates 05.12.2024 and 10.12.2024 in the lines fall inside it. Partners are named by
 * numeric codes (502, 1529), articles by external codes (ART1) and warehouses by symbol (DEP).
 */
#include "server/logic/documents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/store/store.h"

namespace server {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class DocumentsTest : public ::testing::Test {
 protected:
  // The in-memory store is expected to come with seeded rows. The lookup by name is dereferenced
  // straight away, so that company must exist before any test runs.
  DocumentsTest() : store_(":memory:") {
    company_ = *sql::QueryInt(store_.db(), "SELECT id FROM companies WHERE name='Agromec Banat SA'");
  }
  // Only db, company and month are set. Partner codes are therefore read as CodIntern, article
  // codes as CodExtern, and default_accepted stays 1.
  DocContext Context() { return DocContext{store_.db(), company_, YearMonth{2024, 12}}; }
  Store store_;
  int64_t company_ = 0;
};

// Each case is a one-line upload, so every expected message starts with "Linia 1: ", and `says`
// only has to be a fragment of it. The last case checks Monetare with an XYZ marker: the unknown
// marker must still be reported on that line.
TEST_F(DocumentsTest, EveryFieldRuleNamesLineFieldAndValue) {
  struct Case {
    DocKind kind;
    const char* line;
    const char* says;
  } cases[] = {
      {DocKind::Facturi, "FACT;F-V;1;05.12.2024;502;DEP;ART1;1;1;19;", "campul 2 (Serie)"},
      {DocKind::Facturi, "FACT;FV;0;05.12.2024;502;DEP;ART1;1;1;19;", "campul 3 (Numar)"},
      {DocKind::Facturi, "FACT;FV;1;32.12.2024;502;DEP;ART1;1;1;19;", "campul 4 (Data)"},
      {DocKind::Facturi, "FACT;FV;1;05.12.2024;999;DEP;ART1;1;1;19;", "partenerul '999' nu exista"},
      {DocKind::Facturi, "FACT;FV;1;05.12.2024;502;XYZ;ART1;1;1;19;", "gestiunea 'XYZ'"},
      {DocKind::Facturi, "FACT;FV;1;05.12.2024;502;DEP;ART1;0;1;19;", "cantitatea nu poate fi 0"},
      {DocKind::Facturi, "FACT;FV;1;05.12.2024;502;DEP;ART1;1;-1;19;", "pretul nu poate fi negativ"},
      {DocKind::Facturi, "FACT;FV;1;05.12.2024;502;DEP;ART1;1;1;24;", "cota de TVA"},
      {DocKind::Facturi, "FACT;FV;1;05.12.2024;502;DEP;ART1;1;1;19;999", "comanda 999 nu exista"},
      {DocKind::Comenzi, "CMD;1;05.12.2024;502;ART1;-3;1", "cantitatea trebuie sa fie pozitiva"},
      {DocKind::Incasari, "INC;CH;1;05.12.2024;502;0;;", "suma trebuie sa fie pozitiva"},
      {DocKind::Incasari, "INC;CH;1;05.12.2024;502;10;FV;", "se completeaza impreuna"},
      {DocKind::Incasari, "INC;CH;1;05.12.2024;502;10;FV;99999", "factura FV 99999 nu exista"},
      {DocKind::Transferuri, "TRF;1;05.12.2024;DEP;3333;ART1;1", "sunt aceleasi"},
      {DocKind::NoteContabile, "NC;1;05.12.2024;999;401;10;x", "nu exista in planul de conturi"},
      {DocKind::NoteContabile, "NC;1;05.12.2024;4111.a;401;10;x", "contul '4111.a'"},
      {DocKind::NoteContabile, "NC;1;05.12.2024;401;401;10;x", "acelasi"},
      {DocKind::Plati, "PLT;OP;1;05.12.2024;2101;10;FZ;1", "nu exista de la furnizorul"},
      {DocKind::Monetare, "XYZ;1;2;3", "tipul de document 'XYZ' nu este cunoscut"},
  };
  for (const auto& c : cases) {
    DocOutcome out = CheckDocuments(Context(), c.kind, {c.line});
    EXPECT_FALSE(out.valid) << c.line;
    // One single message must carry both the line prefix and the fragment. When a case fails, the
    // streamed text prints the line and every message that came back.
    EXPECT_THAT(out.messages, Contains(AllOf(StartsWith("Linia 1: "), HasSubstr(c.says))))
        << c.line << " " << ::testing::PrintToString(out.messages);
  }
}

TEST_F(DocumentsTest, LinesOfOneDocumentMustAgreeOnItsHeader) {
  DocOutcome out = CheckDocuments(Context(), DocKind::Facturi,
                                  {"FACT;FV;1;05.12.2024;502;DEP;ART1;1;1;19;", "# comentariu",
                                   "FACT;FV;1;05.12.2024;1529;DEP;ART2;1;1;19;"});
  EXPECT_FALSE(out.valid);
  EXPECT_THAT(out.messages, Contains(AllOf(StartsWith("Linia 3: "), HasSubstr("Partener"), HasSubstr("linia 1"))));
}

TEST_F(DocumentsTest, ATrailingSeparatorBlanksAndABomAreTolerated) {
  // A byte-order mark, blanks around the marker and number, a trailing ';' and a comma-decimal
  // price (32,50) are all tested together in one line.
  DocOutcome out = CheckDocuments(Context(), DocKind::Comenzi, {"\xEF\xBB\xBF CMD ; 8500;10.12.2024;502;ART1;5;32,50;"});
  EXPECT_TRUE(out.valid) << ::testing::PrintToString(out.messages);
}

TEST_F(DocumentsTest, AnImportIsAllOrNothing) {
  // The second document names an order that is not there: nothing is written.
  DocOutcome out = ImportDocuments(Context(), DocKind::Facturi,
                                   {"FACT;FV;1;05.12.2024;502;DEP;ART1;1;1;19;",
                                    "FACT;FV;2;05.12.2024;502;DEP;ART1;1;1;19;777"});
  // The first invoice is valid on its own, so a false result here shows that the whole upload is
  // judged before anything is written.
  EXPECT_FALSE(out.valid);
  EXPECT_EQ(out.documents, 0);
  EXPECT_EQ(sql::QueryInt(store_.db(), "SELECT COUNT(*) FROM sales WHERE company_id=? AND number IN (1,2)", company_), 0);
  // LIKE without wildcards compares the whole text, ignoring ASCII case in SQLite. The query
  // therefore finds no stock move left behind by invoice FV 1.
  EXPECT_EQ(sql::QueryInt(store_.db(), "SELECT COUNT(*) FROM stock_moves WHERE document LIKE 'FACT FV 1'"), 0);
}

TEST_F(DocumentsTest, LayoutsListTheFieldsOfEachKind) {
  EXPECT_EQ(Layout(DocKind::Comenzi), "CMD;Numar;Data;Partener;Articol;Cantitate;Pret");
  // Looping over kAllDocKinds ties every kind's layout to its own marker, followed by the field
  // separator.
  for (DocKind kind : kAllDocKinds) EXPECT_THAT(Layout(kind), StartsWith(std::string(Marker(kind)) + ";"));
}

}  // namespace
}  // namespace server
