#include "server/store/store.h"

#include <filesystem>

#include "server/logic/utf8_path.h"
#include "server/store/schema.h"
#include "server/store/seed.h"

namespace server {

namespace {
// An empty path is treated the same as ":memory:".
bool IsMemory(const std::string& path) { return path == ":memory:" || path.empty(); }

std::string PrepareFolder(const std::string& path) {
  if (!IsMemory(path)) {
    std::filesystem::path parent = Utf8Path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
  }
  // For example, "" becomes ":memory:".
  return path.empty() ? ":memory:" : path;
}
}  // namespace

Store::Store(const std::string& path) : db_(PrepareFolder(path)) {
  // WAL mode applies only to database files, not to in-memory databases.
  if (!IsMemory(path)) db_.Exec("PRAGMA journal_mode=WAL");
  db_.Exec("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
  // Creation and seeding happen in one immediate transaction, so a second
  // process opening the same new file waits and then finds it complete.
  sql::Transaction tx(db_);
  bool exists = sql::QueryInt(db_, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='schema_version'")
                    .has_value();
  if (!exists) {
    db_.Exec(SchemaSql());
    SeedStore(db_);
    sql::Statement(db_, "INSERT INTO schema_version(version) VALUES(?)").BindAll(kSchemaVersion).Run();
  }
  // MAX over an empty table is NULL, which becomes 0 here and then fails the version check below.
  version_ = static_cast<int>(sql::QueryInt(db_, "SELECT MAX(version) FROM schema_version").value_or(0));
  tx.Commit();
  if (version_ != kSchemaVersion)
    throw sql::Error("Baza de date " + path + " are versiunea de schema " + std::to_string(version_) +
                     ", serverul cunoaste versiunea " + std::to_string(kSchemaVersion));
}

}  // namespace server
