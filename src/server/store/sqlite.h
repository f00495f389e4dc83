// Small RAII layer over the SQLite C API: a connection, prepared statements
// with bound parameters, and transactions that roll back unless committed.
// Every failure throws sql::Error with SQLite's own text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace server::sql {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value as SQLite stores it; also what named parameters are bound from.
using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

class Database {
 public:
  // Opens (creating when missing) the database at `path`; ":memory:" gives a
  // private in-memory database.
  explicit Database(const std::string& path);

  // Runs one or more statements that take no parameters (schema, pragmas).
  void Exec(std::string_view sql);

  int64_t LastInsertId() const;
  int Changes() const;
  sqlite3* handle() const { return db_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

class Statement {
 public:
  Statement(Database& db, std::string_view sql);

  // Positional parameters count from 1.
  Statement& Bind(int index, std::nullptr_t);
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
  Statement& Bind(int index, double value);
  Statement& Bind(int index, std::string_view value);
  Statement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
  Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
  Statement& Bind(int index, const Value& value);
  template <class T>
  Statement& Bind(int index, const std::optional<T>& value) {
    return value ? Bind(index, *value) : Bind(index, nullptr);
  }
  // Binds every argument in order, starting at parameter 1.
  template <class... A>
  Statement& BindAll(const A&... args) {
    int i = 1;
    (Bind(i++, args), ...);
    return *this;
  }
  // Binds `value` to the parameter called `name` (":name") when the
  // statement has one; returns false and does nothing otherwise.
  bool BindNamed(std::string_view name, const Value& value);

  int ParameterCount() const;
  // ":name" of parameter `index` (from 1); "" for a positional one.
  std::string ParameterName(int index) const;

  // Advances to the next row: true when a row is available, false when done.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();
  // Makes the statement ready to run again; bindings are kept.
  void Reset();

  int ColumnCount() const;
  bool IsNull(int column) const;
  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  void Check(int rc) const;
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless Commit()
// was called, so an exception anywhere in between leaves the store unchanged.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool done_ = false;
};

// Runs a query expected to give one integer (COUNT, MAX...); nullopt for no
// row or NULL.
template <class... A>
std::optional<int64_t> QueryInt(Database& db, std::string_view sql, const A&... args) {
  Statement s(db, sql);
  s.BindAll(args...);
  if (!s.Step() || s.IsNull(0)) return std::nullopt;
  return s.Int(0);
}

}  // namespace server::sql
