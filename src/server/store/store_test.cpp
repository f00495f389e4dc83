/*
 * Tests that a new in-memory store is seeded with three companies and their months. They also
 * check that the companies' id order and name order differ. Finally, a file store is opened twice,
 * and the test confirms it uses WAL mode and that seeding does not repeat.
 */
#include "server/store/store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace server {
namespace {

TEST(Store, SeedsANewMemoryStore) {
  Store store(":memory:");
  EXPECT_EQ(store.schema_version(), Store::kSchemaVersion);
  EXPECT_EQ(sql::QueryInt(store.db(), "SELECT COUNT(*) FROM companies"), 3);
  // Every company has at least twelve working months.
  EXPECT_EQ(sql::QueryInt(store.db(),
                          "SELECT COUNT(*) FROM (SELECT company_id FROM months GROUP BY company_id "
                          "HAVING COUNT(*) >= 12)"),
            3);
}

TEST(Store, CompanyNamesSortDifferentlyFromTheirInsertionOrder) {
  Store store(":memory:");
  sql::Statement by_id(store.db(), "SELECT name FROM companies ORDER BY id");
  sql::Statement by_name(store.db(), "SELECT name FROM companies ORDER BY name");
  std::vector<std::string> a, b;
  while (by_id.Step()) a.push_back(by_id.Text(0));
  while (by_name.Step()) b.push_back(by_name.Text(0));
  // Because the two orders differ, code that forgets an ORDER BY name shows up as wrong output.
  EXPECT_NE(a, b);
}

TEST(Store, ReopensAFileWithoutSeedingTwiceAndUsesWal) {
  // The process id keeps parallel runs apart, and the folder is removed first so each run starts
  // fresh.
  auto dir = std::filesystem::temp_directory_path() / ("vostel_store_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The "sub" folder does not exist yet, so opening the store must create it.
  std::string path = (dir / "sub" / "server.db").string();
  {
    Store first(path);
    sql::Statement mode(first.db(), "PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
  }
  Store second(path);
  // A count of 3 rather than 6 shows that the reopened file was not seeded a second time.
  EXPECT_EQ(sql::QueryInt(second.db(), "SELECT COUNT(*) FROM companies"), 3);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server
