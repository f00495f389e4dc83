/*
 * Tests the warehouse submission functions against an in-memory store. Each Submit* call takes the
 * company id and a list of semicolon-separated records, and returns an outcome with an accepted
 * flag and messages. The tests check that outcome and also count the rows the store holds
 * afterwards. The fixture builds a fresh store for every test and looks up an existing company by
 * name. The tests expect the newly created store to already know reception 798 in warehouse 305,
 * receiving R717359 and purchase NIR 23.
 */
#include "server/logic/warehouse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/store/store.h"

namespace server {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// One valid receiving record shared by several tests; the bad receiving records below are
// variations of it.
const char kReceiving[] = "1;RO123456;36925845;0908190349;2.0000;Buc;1;1;1;;";

class WarehouseTest : public ::testing::Test {
 protected:
  // ":memory:" gives each test its own database, so no test sees rows written by another.
  WarehouseTest() : store_(":memory:") {
    // The lookup's result is dereferenced without a check, so the fixture relies on the company
    // row being present in every newly created store.
    company_ = *sql::QueryInt(store_.db(), "SELECT id FROM companies WHERE name='Agromec Banat SA'");
  }
  sql::Database& db() { return store_.db(); }
  Store store_;
  int64_t company_ = 0;
};

// Sends records through every submission kind in turn. The status becomes "PRIMIT" once the
// receiving list is accepted, and accepting NIR 23 sets that purchase's accepted column to 1.
TEST_F(WarehouseTest, TheConsolesSamplesAreAcceptedAndStored) {
  EXPECT_TRUE(SubmitReceivingList(db(), company_, {kReceiving}).accepted);
  EXPECT_EQ(ReceivingStatus(db(), company_, "RO123456", "", "").status, "PRIMIT");
  EXPECT_TRUE(SubmitDeliveryOrders(db(), company_, {kReceiving}).accepted);
  EXPECT_TRUE(SubmitInventoryOrders(db(), company_, {";1;2009-08-19 04:06:35.06;1;36925845;0908190349;2.0000;"}).accepted);
  SubmitOutcome picked = SubmitPickedList(
      db(), company_, {"XL5-2;222;SSS1;1;Buc;DEP;1", "XL5-2;222;SSS2;1;Buc;DEP;1", "XL5-2;222;SSS4;1;Buc;DEP;1"});
  // The refusal messages are printed only when the check fails, to show why the list was refused.
  EXPECT_TRUE(picked.accepted) << ::testing::PrintToString(picked.messages);
  EXPECT_TRUE(SubmitAcceptances(db(), company_, {"23;06.04.2011;11111;10", "24;06.04.2011;22222;11"}).accepted);
  EXPECT_EQ(sql::QueryInt(db(), "SELECT accepted FROM purchases WHERE company_id=? AND nir=23", company_), 1);
  // Reception 798 of type "NIR" in warehouse 305 with the single line "1;1;23"; the
  // reception-quantities test below varies each of these values in turn.
  EXPECT_TRUE(SubmitReceptionQuantities(db(), company_, 798, "NIR", 305, {"1;1;23"}).accepted);
  EXPECT_EQ(sql::QueryInt(db(), "SELECT COUNT(*) FROM reception_quantities WHERE company_id=?", company_), 1);
}

// Each submission runs twice, yet only one row remains per document. So resubmitting the same
// lines replaces the earlier ones instead of adding to them.
TEST_F(WarehouseTest, SubmittingTheSameLinesAgainReplacesThem) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(SubmitDeliveryOrders(db(), company_, {kReceiving}).accepted);
    ASSERT_TRUE(SubmitPickedList(db(), company_, {"XL5-2;222;SSS1;1;Buc;DEP;1"}).accepted);
  }
  EXPECT_EQ(sql::QueryInt(db(), "SELECT COUNT(*) FROM delivery_orders WHERE company_id=? AND document='RO123456'", company_), 1);
  EXPECT_EQ(sql::QueryInt(db(), "SELECT COUNT(*) FROM picked_lines WHERE company_id=?", company_), 1);
}

// Each case pairs a submission function with its records and a substring that one refusal message
// must contain. The messages name the record number and the field's number and name, e.g.
// "Inregistrarea 2: campul 3 (CodBare)".
TEST_F(WarehouseTest, ABadRecordRefusesTheWholeListAndNamesRecordAndField) {
  struct Case {
    SubmitOutcome (*submit)(sql::Database&, int64_t, const Records&);
    Records records;
    const char* says;
  } cases[] = {
      {SubmitReceivingList, {kReceiving, "2;RO123456;369;0908190349;2.0000;Buc;1;1;1;;"}, "Inregistrarea 2: campul 3 (CodBare)"},
      {SubmitReceivingList, {"1;RO123456;36925845;0908190349;doi;Buc;1;1;1;;"}, "campul 5 (Cantitate)"},
      {SubmitReceivingList, {"1;RO123456;36925845;0908190349;2;Sac;1;1;1;;"}, "campul 6 (UM)"},
      {SubmitReceivingList, {"1;RO123456;36925845"}, "Inregistrarea 1: inregistrarea are 3 campuri"},
      {SubmitReceivingList, {}, "goala"},
      {SubmitInventoryOrders, {";1;2009-08-19 4:06;1;36925845;0908190349;2.0000;"}, "campul 3 (Moment)"},
      {SubmitPickedList, {"XL5-2;222;SSS9;1;Buc;DEP;1"}, "nu contine SSS9"},
      {SubmitPickedList, {"XL5-2;222;SSS1;1;Buc;XYZ;1"}, "campul 6 (Gestiune)"},
      {SubmitPickedList, {"XL5-2;222;SSS1;5;Buc;DEP;1"}, "depaseste"},
      {SubmitAcceptances, {"9999;06.04.2011;11111;10"}, "campul 1 (NIR)"},
      {SubmitAcceptances, {"23;31.02.2011;11111;10"}, "campul 2 (Data)"},
  };
  for (const auto& c : cases) {
    SubmitOutcome out = c.submit(db(), company_, c.records);
    EXPECT_FALSE(out.accepted) << c.says;
    EXPECT_THAT(out.messages, Contains(HasSubstr(c.says))) << ::testing::PrintToString(out.messages);
  }
  // The first case's record 1 was valid, yet nothing was stored for RO123456. This shows that one
  // bad record refuses the whole list.
  EXPECT_EQ(sql::QueryInt(db(), "SELECT COUNT(*) FROM receivings WHERE company_id=? AND code='RO123456'", company_), 0);
}

TEST_F(WarehouseTest, ReceptionQuantitiesNeedAKnownReceptionInItsWarehouse) {
  EXPECT_THAT(SubmitReceptionQuantities(db(), company_, 798, "AVIZ", 305, {"1;1;23"}).messages,
              Contains(HasSubstr("AVIZ")));
  EXPECT_THAT(SubmitReceptionQuantities(db(), company_, 797, "NIR", 305, {"1;1;23"}).messages,
              Contains(HasSubstr("797")));
  EXPECT_THAT(SubmitReceptionQuantities(db(), company_, 798, "NIR", 3333, {"1;1;23"}).messages,
              Contains(HasSubstr("gestiunea 305")));
  EXPECT_THAT(SubmitReceptionQuantities(db(), company_, 798, "NIR", 305, {"9;1;23"}).messages,
              Contains(HasSubstr("linia 9")));
}

// A known receiving answers its status text. An unknown code, or one made only of spaces, answers
// "0", and for the unknown code a message names it.
TEST_F(WarehouseTest, ReceivingStatusIsZeroWithAMessageForAnUnknownReceiving) {
  StatusOutcome known = ReceivingStatus(db(), company_, "R717359", "XL5", "a1589");
  EXPECT_EQ(known.status, "IN CURS");
  StatusOutcome unknown = ReceivingStatus(db(), company_, "R000000", "XL5", "a1589");
  EXPECT_EQ(unknown.status, "0");
  EXPECT_THAT(unknown.messages, Contains(HasSubstr("R000000")));
  EXPECT_EQ(ReceivingStatus(db(), company_, "  ", "", "").status, "0");
}

}  // namespace
}  // namespace server
