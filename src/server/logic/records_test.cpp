/*
 * Exercises the four record functions against an in-memory store. Each test checks three things:
 * whether the record was stored, that the messages name the field at fault, and the column values
 * that end up in the database. The fixture finds the id of a company that the store already holds,
 * and every lookup is scoped to that id. Partner 502 and product 111 must also exist already,
 * because the change tests depend on their stored values.
 */
#include "server/logic/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/logic/sample_records_test.h"
#include "server/store/store.h"
#include "server/logic/text.h"

namespace server {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

class RecordsTest : public ::testing::Test {
 protected:
  // The store opens on ":memory:" and the query result is dereferenced with no check. The fixture
  // therefore relies on that company existing as soon as the Store is constructed.
  RecordsTest() : store_(":memory:") {
    company_ = *sql::QueryInt(store_.db(), "SELECT id FROM companies WHERE name='Agromec Banat SA'");
  }
  // Binds the company first and the code second, so every query passed in must have company_id=?
  // before code=?. It returns nullopt when no row matches, which lets a test check that nothing
  // was stored.
  std::optional<std::string> Column(std::string_view sql, int64_t code) {
    sql::Statement s(store_.db(), sql);
    s.BindAll(company_, code);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }
  Store store_;
  int64_t company_ = 0;
};

// Returns a fresh copy each call, so a case can overwrite one field without affecting later cases.
std::vector<std::string> GoodPartner() { return testing::GoodPartnerFields(); }

// Adding the same record twice must fail on field 1, so the internal code has to be unique within
// the company.
TEST_F(RecordsTest, AddpartStoresThePartnerOnceAndRefusesItSecondTime) {
  RecordOutcome first = AddPartner(store_.db(), company_, Join(GoodPartner(), ';'));
  ASSERT_TRUE(first.stored) << ::testing::PrintToString(first.messages);
  EXPECT_EQ(Column("SELECT name FROM partners WHERE company_id=? AND code=?", 4711), "Popescu Maria");
  // The input "10000" comes back as "10000.0", so the credit limit is stored as a real number.
  EXPECT_EQ(Column("SELECT credit_limit FROM partners WHERE company_id=? AND code=?", 4711), "10000.0");
  RecordOutcome second = AddPartner(store_.db(), company_, Join(GoodPartner(), ';'));
  EXPECT_FALSE(second.stored);
  EXPECT_THAT(second.messages, Contains(HasSubstr("Campul 1 (Cod)")));
}

// Each case changes exactly one field of a valid record, so the expected message can only come
// from that field.
TEST_F(RecordsTest, AddpartNamesEveryBadField) {
  struct Case {
    int field;  // 1-based
    const char* value;
    const char* says;
  } cases[] = {
      {1, "abc", "Campul 1 (Cod)"},      {2, "", "Campul 2 (Denumire)"},      {6, "07x", "Campul 6 (Telefon)"},
      {8, "SRL", "Campul 8 (TipPartener)"}, {17, "2", "Campul 17 (PlatitorTVA)"}, {23, "-5", "Campul 23 (LimitaCredit)"},
      {25, "Tm1", "Campul 25 (Judet)"},  {26, "PJ", "Campul 26 (TipPartener)"}, {28, "XYZ", "Campul 28 (Moneda)"},
      {10, "NOBANK", "Campul 10 (Banca)"}, {16, "VIP", "Campul 16 (CategoriePret)"},
  };
  for (const auto& c : cases) {
    auto fields = GoodPartner();
    // The case lists fields as 1-based numbers, while the vector is 0-based.
    fields[c.field - 1] = c.value;
    RecordOutcome out = AddPartner(store_.db(), company_, Join(fields, ';'));
    EXPECT_FALSE(out.stored) << c.says;
    EXPECT_THAT(out.messages, Contains(HasSubstr(c.says)));
  }
  // Partner 4711 is still absent after all the cases, so no refused record was partly stored.
  EXPECT_FALSE(Column("SELECT name FROM partners WHERE company_id=? AND code=?", 4711));
}

// Tests an empty record, a record of separators only, a record with 30 fields, and one long field
// with no separator. Each must be refused with the field-count message instead of a per-field one.
TEST_F(RecordsTest, RecordsOfTheWrongShapeAreRefusedWithTheFieldCount) {
  for (std::string record : {std::string(""), std::string(";;;"), Join(GoodPartner(), ';') + ";x",
                             std::string(20000, 'a')}) {
    RecordOutcome out = AddPartner(store_.db(), company_, record);
    EXPECT_FALSE(out.stored);
    EXPECT_THAT(out.messages, Contains(HasSubstr("Inregistrarea are")));
  }
}

// Builds a 26-field ChangePartner record. Fields 13 to 16, 18 to 22 and 24 are `~` lists of three
// elements. `names` is field 14 and `shops_flags` is field 22, so a caller can make one list
// uneven or put a bad element in it.
std::string ChangeRecord(const std::string& shops_flags = "1~1~1", const std::string& names = "Ana~Dan~Ion") {
  return "CL502;Constructii Banat SRL;R123456;Timisoara;Str. Noua nr. 3;256999;Ionescu Dan;;;1;J35-12-34;Client vechi;"
         "DEL~DEL~DEL;" + names + ";Arad~Arad~Arad;101~102~103;30;Mag. Centru~Mag. Gara~Mag. Nord;"
         "Str. A nr. 1~Str. B nr. 2~Str. C nr. 3;12345~1234~5678;Arad~Lipova~Ineu;" + shops_flags + ";VEST;AR~AR~AR;TM;PJ";
}

// The external code CL502 belongs to the partner whose internal code is 502, so this record
// changes an existing partner.
TEST_F(RecordsTest, ModificaPartChangesThePartnerAndReadsTheListsInParallel) {
  RecordOutcome out = ChangePartner(store_.db(), company_, ChangeRecord());
  ASSERT_TRUE(out.stored) << ::testing::PrintToString(out.messages);
  EXPECT_EQ(Column("SELECT address FROM partners WHERE company_id=? AND code=?", 502), "Str. Noua nr. 3");
  sql::Statement shops(store_.db(),
                       "SELECT s.name, s.locality FROM partner_shops s JOIN partners p ON p.id=s.partner_id "
                       "WHERE p.company_id=? AND p.code=502 ORDER BY s.seq");
  shops.BindAll(company_);
  std::vector<std::string> rows;
  while (shops.Step()) rows.push_back(shops.Text(0) + "/" + shops.Text(1));
  // The i-th element of field 18 (name) and the i-th element of field 21 (locality) form shop i,
  // stored in list order by seq.
  EXPECT_EQ(rows, (std::vector<std::string>{"Mag. Centru/Arad", "Mag. Gara/Lipova", "Mag. Nord/Ineu"}));
}

TEST_F(RecordsTest, ModificaPartAddsAPartnerWhoseExternalCodeIsNew) {
  std::string record = ChangeRecord();
  // Replaces "CL502" with "MP", an external code no partner has, so ChangePartner has to add a
  // partner.
  record.replace(0, 5, "MP");
  ASSERT_TRUE(ChangePartner(store_.db(), company_, record).stored);
  EXPECT_TRUE(sql::QueryInt(store_.db(), "SELECT 1 FROM partners WHERE company_id=? AND ext_code='MP'", company_));
}

TEST_F(RecordsTest, ModificaPartRefusesListsOfDifferentLengthsAndBadElements) {
  RecordOutcome uneven = ChangePartner(store_.db(), company_, ChangeRecord("1~1~1", "Ana~Dan"));
  EXPECT_FALSE(uneven.stored);
  EXPECT_THAT(uneven.messages, Contains(HasSubstr("Campul 13")));
  RecordOutcome flag = ChangePartner(store_.db(), company_, ChangeRecord("1~x~1"));
  EXPECT_FALSE(flag.stored);
  EXPECT_THAT(flag.messages, Contains(HasSubstr("Campul 22 (MagazinActiv): elementul 2")));
  // The address is still the stored one, so neither refused change wrote anything.
  EXPECT_EQ(Column("SELECT address FROM partners WHERE company_id=? AND code=?", 502), "Str. Gheorghe Lazar nr. 12");
}

TEST_F(RecordsTest, FieldsThatAreNotUtf8AreStoredWithReplacementCharacters) {
  // Field 24 (ContAnalitic) and field 9 (Email) go into the details column.
  auto fields = GoodPartner();
  // Index 23 is field 24. A lone 0xB1 byte is not valid UTF-8, and the test expects a replacement
  // character in its place inside the JSON details.
  fields[23] = "\xb1" "00";
  RecordOutcome added = AddPartner(store_.db(), company_, Join(fields, ';'));
  ASSERT_TRUE(added.stored) << ::testing::PrintToString(added.messages);
  EXPECT_THAT(*Column("SELECT details FROM partners WHERE company_id=? AND code=?", 4711),
              HasSubstr("\"cont\":\"\xef\xbf\xbd" "00\""));

  std::string record = ChangeRecord();
  // The first ";;;1;" holds the empty fields 8 and 9 followed by field 10. Replacing its first
  // three characters puts "a\xff@b" into field 9 and keeps the count at 26.
  record.replace(record.find(";;;1;"), 3, ";;a\xff@b;");
  RecordOutcome changed = ChangePartner(store_.db(), company_, record);
  ASSERT_TRUE(changed.stored) << ::testing::PrintToString(changed.messages);
  EXPECT_THAT(*Column("SELECT details FROM partners WHERE company_id=? AND code=?", 502),
              HasSubstr("a\xef\xbf\xbd@b"));
}

TEST_F(RecordsTest, ProductsAreAddedAndChanged) {
  // Field 3 (the name) is empty, so the stored name "Articol 3781" is built from the code.
  RecordOutcome added = AddProduct(store_.db(), company_, "3781;1;;0;BUC;1;9", "MRF");
  ASSERT_TRUE(added.stored) << ::testing::PrintToString(added.messages);
  EXPECT_EQ(Column("SELECT class || '/' || name FROM articles WHERE company_id=? AND code=?", 3781),
            "MRF/Articol 3781");
  // Adding code 3781 again fails even with no class, because the code already exists.
  EXPECT_FALSE(AddProduct(store_.db(), company_, "3781;1;;0;BUC;1;9", "").stored);

  // Only the external code is given; the stored name of product 111 stays as it was.
  RecordOutcome changed = ChangeProduct(store_.db(), company_, "111;222;;;");
  ASSERT_TRUE(changed.stored) << ::testing::PrintToString(changed.messages);
  EXPECT_EQ(Column("SELECT ext_code || '/' || name FROM articles WHERE company_id=? AND code=?", 111),
            "222/Palet lemn EUR 1200x800");
}

// The add cases have 7 fields and the change cases have 5. Dropping one field yields the "are N
// campuri" message in place of a per-field one.
TEST_F(RecordsTest, MalformedProductRecordsNameTheField) {
  struct Case {
    bool add;
    const char* record;
    const char* says;
  } cases[] = {
      {true, "3781;9;;0;BUC;1;9", "Campul 2 (TipArticol)"}, {true, "3781;1;;-1;BUC;1;9", "Campul 4 (Pret)"},
      {true, "3781;1;;0;XYZ;1;9", "Campul 5 (UM)"},         {true, "3781;1;;0;BUC;1;7", "Campul 7 (CotaTVA)"},
      {true, "3781;1;;0;BUC;1", "are 6 campuri"},           {false, "999999;;;;", "Campul 1 (Cod)"},
      {false, "111;ART1;;;", "Campul 2 (CodExtern)"},        {false, "111;;;abc;", "Campul 4 (Pret)"},
      {false, "111;222;;", "are 4 campuri"},
  };
  for (const auto& c : cases) {
    RecordOutcome out = c.add ? AddProduct(store_.db(), company_, c.record, "")
                              : ChangeProduct(store_.db(), company_, c.record);
    EXPECT_FALSE(out.stored) << c.record;
    EXPECT_THAT(out.messages, Contains(HasSubstr(c.says))) << c.record;
  }
}

}  // namespace
}  // namespace server
