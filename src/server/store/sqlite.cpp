/*
 * Implements the small SQLite wrapper. Database owns the connection, Statement owns one prepared
 * statement and keeps the connection's raw handle, and Transaction brackets work between BEGIN
 * IMMEDIATE and COMMIT. Every failing result code goes through Fail, which throws Error with
 * SQLite's message. A Statement holds the Database's raw handle without owning it, so the Database
 * must outlive every Statement made from it.
 */
#include "server/store/sqlite.h"

namespace server::sql {

namespace {
// Uses the connection's last error text when there is a handle; without one it falls back to the
// generic text for the result code.
[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view what) {
  std::string text(what);
  text += ": ";
  text += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw Error(text);
}
}  // namespace

Database::Database(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  db_.reset(raw);  // a handle is returned even on failure and must be closed
  if (rc != SQLITE_OK) Fail(raw, rc, "Baza de date " + path + " nu poate fi deschisa");
  // Extended codes give more specific error messages, and the busy timeout makes a locked database
  // wait up to 5 seconds before failing, which matters when several stores share one file.
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
}

void Database::Exec(std::string_view sql) {
  // The copy supplies the terminating NUL that sqlite3_exec needs and a string_view does not
  // guarantee.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // SQLite allocates the message, so it is freed before the throw; when there is no message, the
    // text for the code is used instead.
    std::string error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw Error("SQLite: " + error);
  }
}

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }
int Database::Changes() const { return sqlite3_changes(db_.get()); }

Statement::Statement(Database& db, std::string_view sql) : db_(db.handle()) {
  sqlite3_stmt* raw = nullptr;
  // Passing the length means the view needs no terminator; only the first statement in the text is
  // prepared.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  stmt_.reset(raw);
  if (rc != SQLITE_OK) Fail(db_, rc, "SQLite");
}

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK) Fail(db_, rc, "SQLite");
}

Statement& Statement::Bind(int index, std::nullptr_t) {
  Check(sqlite3_bind_null(stmt_.get(), index));
  return *this;
}
Statement& Statement::Bind(int index, int64_t value) {
  Check(sqlite3_bind_int64(stmt_.get(), index, value));
  return *this;
}
Statement& Statement::Bind(int index, double value) {
  Check(sqlite3_bind_double(stmt_.get(), index, value));
  return *this;
}
Statement& Statement::Bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary.
  Check(sqlite3_bind_text64(stmt_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8));
  return *this;
}
Statement& Statement::Bind(int index, const Value& value) {
  // The visit picks the overload for the held alternative, so a null Value binds NULL and a string
  // binds text.
  std::visit([&](const auto& v) { Bind(index, v); }, value);
  return *this;
}

bool Statement::BindNamed(std::string_view name, const Value& value) {
  std::string key(name);
  // The name must include its prefix, such as ":id"; SQLite returns index 0 when no parameter has
  // that name.
  int index = sqlite3_bind_parameter_index(stmt_.get(), key.c_str());
  if (index == 0) return false;
  Bind(index, value);
  return true;
}

int Statement::ParameterCount() const { return sqlite3_bind_parameter_count(stmt_.get()); }

std::string Statement::ParameterName(int index) const {
  const char* name = sqlite3_bind_parameter_name(stmt_.get(), index);
  return name ? name : "";
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Errors such as constraint violations surface here; Fail never returns.
  Fail(db_, rc, "SQLite");
}

void Statement::Run() {
  while (Step()) {
  }
}

// The result code is ignored; call this before stepping the statement again.
void Statement::Reset() { sqlite3_reset(stmt_.get()); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_.get()); }
bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}
int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_.get(), column); }
double Statement::Real(int column) const { return sqlite3_column_double(stmt_.get(), column); }
std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_.get(), column);
  // A NULL column gives an empty string, so use IsNull to tell NULL from "".
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

Transaction::Transaction(Database& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // The destructor uses the raw call and ignores its result so that it never throws.
  if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Exec("COMMIT");
  // This is set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace server::sql
