/*
 * Checks the operation metadata against facts written out by hand rather than derived from the
 * table. These are the reserved positions, the counts of used and reserved entries, that each Op
 * lands on its named entry, that names are unique and found by both lookups, that outs follow ins,
 * and the exact parameter kinds of operations other code depends on.
 */
#include "vostel/operations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vostel {
namespace {

// The positions the console never calls, as the server's documentation lists them.
std::set<int> ReservedPositions() {
  // 27 single positions plus the ranges of 6, 6, 19 and 17 make 75, leaving 171 - 75 = 96 used.
  std::set<int> reserved = {10, 11, 16, 17, 18, 24, 26, 28, 33, 34, 35, 54, 64, 65,
                            86, 95, 99, 100, 101, 113, 122, 124, 125, 126, 167, 170, 171};
  for (int p = 39; p <= 44; ++p) reserved.insert(p);
  for (int p = 71; p <= 76; ++p) reserved.insert(p);
  for (int p = 129; p <= 147; ++p) reserved.insert(p);
  for (int p = 149; p <= 165; ++p) reserved.insert(p);
  return reserved;
}

TEST(Operations, CoverAllPositionsInOrderWithTheDocumentedGaps) {
  auto ops = Operations();
  ASSERT_EQ(ops.size(), 171u);
  std::set<int> reserved = ReservedPositions();
  EXPECT_EQ(reserved.size(), 75u);
  int used = 0;
  for (int p = 1; p <= 171; ++p) {
    const OperationInfo& op = ops[p - 1];
    EXPECT_EQ(op.position, p);
    // An entry is marked used exactly when its position is not in the reserved set.
    EXPECT_EQ(op.used, !reserved.count(p)) << "position " << p;
    used += op.used;
  }
  EXPECT_EQ(used, 96);
}

// Op names each operation by the position the table gives it, and lists the
// called ones in interface order: tables keyed by Op reach the same slots as
// the interface.
TEST(Operations, OpNamesTheOperationAtItsPosition) {
// Expands the table once more into checks. A missing Op enumerator fails to compile, and a
// stringized name that differs from the metadata fails the test.
#define VOSTEL_CHECK_NAMED(position, op, ...) EXPECT_EQ(OperationOf(Op::op).name, #op);
#define VOSTEL_CHECK_RESERVED(position) EXPECT_FALSE(OperationOf(Op::Reserved##position).used);
  VOSTEL_OPERATIONS(VOSTEL_CHECK_NAMED, VOSTEL_CHECK_RESERVED)
#undef VOSTEL_CHECK_NAMED
#undef VOSTEL_CHECK_RESERVED
  std::vector<int> called;
  // Comparing the vectors also checks that kCalledOperations keeps ascending interface order.
  for (Op op : kCalledOperations) called.push_back(PositionOf(op));
  std::vector<int> used;
  for (const OperationInfo& op : Operations())
    if (op.used) used.push_back(op.position);
  EXPECT_EQ(called, used);
}

TEST(Operations, NamesAreUniqueAndFindable) {
  std::set<std::string_view> names;
  for (const OperationInfo& op : Operations()) {
    EXPECT_TRUE(names.insert(op.name).second) << op.name;
    // Both lookups must return the same element of the one array, so pointer identity is compared.
    EXPECT_EQ(FindOperation(op.name), &op);
    EXPECT_EQ(FindOperation(op.position), &op);
  }
  EXPECT_EQ(FindOperation(0), nullptr);
  EXPECT_EQ(FindOperation(172), nullptr);
  // "getfirme" differs from GetFirme only in case.
  EXPECT_EQ(FindOperation("getfirme"), nullptr);  // names are case-sensitive
}

// Once an out parameter has been seen, any later in parameter fails the test.
TEST(Operations, OutParametersFollowTheInParameters) {
  for (const OperationInfo& op : Operations()) {
    bool seen_out = false;
    for (const ParamInfo& p : op.params) {
      if (IsOut(p.kind)) seen_out = true;
      else EXPECT_FALSE(seen_out) << op.name << " has an in parameter after an out";
    }
  }
}

// Signatures that other parts of the console depend on, spelled out by hand.
TEST(Operations, SignaturesMatchWhatCallersSend) {
  using K = ParamKind;
  struct Case {
    std::string_view name;
    int position;
    std::vector<K> kinds;
  } cases[] = {
      {"GetFirme", 1, {K::OutVariant}},
      {"SetLunaLucru", 4, {K::InLong, K::InLong, K::OutLong}},
      {"SendDocFile", 5, {K::InVariant}},
      {"GetErori", 7, {K::OutVariant}},
      {"ImportComenzi", 31, {K::OutLong}},
      {"VerifComenzi", 32, {K::OutLong}},
      {"GetVersiuni", 38, {K::OutDouble, K::OutDouble, K::OutLong}},
      {"GetNextPartID", 48, {K::OutLong, K::OutBstr}},
      {"GetIstoricvanzari", 49, {K::InLong, K::InLong, K::InLong, K::OutLong, K::OutLong}},
      {"GetNextIstoricvanzari", 50, {K::OutLong, K::OutBstr}},
      {"CheckDoc", 77, {K::InBstr, K::InBstr, K::InLong, K::OutLong, K::OutLong}},
      {"GETRECEIVINGSTATUS", 90, {K::InBstr, K::InBstr, K::InBstr, K::OutBstr}},
      {"getincasarifactura", 118,
       {K::InLong, K::InLong, K::InLong, K::InLong, K::InBstr, K::OutVariant}},
      {"getlistaincasari", 29,
       {K::InLong, K::InLong, K::InLong, K::InLong, K::InLong, K::OutLong, K::OutVariant}},
      {"SetCantReceptii", 148, {K::InLong, K::InBstr, K::InLong, K::InVariant, K::OutLong}},
      {"SetDataReferinta", 166, {K::InBstr}},
      {"SetParamComenziNefacturate", 168, {K::InLong}},
      {"GetUM", 169, {K::OutLong, K::OutVariant}},
  };
  // ASSERT_NE ends the test at the first name not found, before op would be dereferenced.
  for (const Case& c : cases) {
    const OperationInfo* op = FindOperation(c.name);
    ASSERT_NE(op, nullptr) << c.name;
    EXPECT_EQ(op->position, c.position) << c.name;
    std::vector<K> kinds;
    for (const ParamInfo& p : op->params) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
  }
}

}  // namespace
}  // namespace vostel
