// The server's SQLite store: opens the database file named by the settings,
// creates the schema and the sample data the first time, and hands out the
// connection. One Store per server object (one per console connection);
// several stores may share a file, WAL mode lets them read while one writes.
#pragma once

#include <string>

#include "server/store/sqlite.h"

namespace server {

class Store {
 public:
  // The schema version this program writes and understands.
  static constexpr int kSchemaVersion = 1;

  // Opens `path` (":memory:" for a private store), creating the parent folder
  // of a file path when missing; creates and seeds the schema when the
  // database is new. Throws sql::Error (or std::filesystem_error) on failure,
  // also for a database of a schema version this program does not know.
  explicit Store(const std::string& path);

  sql::Database& db() { return db_; }
  int schema_version() const { return version_; }

 private:
  sql::Database db_;
  int version_ = 0;
};

}  // namespace server
