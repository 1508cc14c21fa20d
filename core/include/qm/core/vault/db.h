// core/vault/db.h — the vault's thin layer over SQLite: one connection, statements prepared per
// call (those of the bulk paths kept prepared on the connection), values bound by position and
// columns read with strict storage classes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/vault_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm::core {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

template <class T>
using DbResult = Result<T, VaultError>;

class Statement;

// One SQLite connection. Opened read-write (creating the file 0600), never through a symbolic
// link, with URI names allowed, without SQLite's own mutex (callers serialise every use), with
// extended result codes and a busy time-out of 5000 ms. Move-only; closing happens when it is
// dropped.
class Db {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens (and creates when missing) the database file. Its mode is made 0600 whatever the
  // umask (SQLite gives its -wal and -shm files the same mode). Fails with Io naming the path
  // when a symbolic link or anything but a regular file stands there (nothing is written then),
  // or with Database carrying SQLite's text; no connection is left open then.
  static DbResult<Db> open(const std::filesystem::path& path);

  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Runs one or more statements that return nothing the caller reads. Fails with Database.
  DbResult<void> exec(std::string_view sql);

  // Prepares one statement. Fails with Database (syntax, missing table).
  DbResult<Statement> prepare(std::string_view sql);

  // As prepare, for a statement that a bulk operation runs once per item: it stays prepared on
  // the connection, and the next call with the same text takes it again, reset and without its
  // bindings, unless it is still in use (then a new one is prepared). Only for fixed texts.
  DbResult<Statement> prepare_cached(std::string_view sql);

  // True while a transaction begun on this connection is open.
  bool in_transaction() const;

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  // Rows changed by every INSERT, UPDATE or DELETE on this connection since it was opened.
  std::int64_t total_changes() const;
  // SQLite's data_version: it moves when another connection commits a change to the file.
  DbResult<std::int64_t> data_version();

  // SQLite's text for the connection's last error.
  std::string last_error() const;

 private:
  struct Cache;
  struct CacheFree {
    void operator()(Cache* cache) const;
  };

  explicit Db(sqlite3* handle);
  void close();

  sqlite3* handle_ = nullptr;
  // Finalised before the connection is closed; its address stays put when the Db is moved.
  std::unique_ptr<Cache, CacheFree> cache_;
};

// A prepared statement. Parameters are numbered from 1, columns from 0. Column readers refuse a
// value of another storage class (no conversion), and NULL unless the reader is an optional one.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  DbResult<void> bind(int index, std::string_view text);
  DbResult<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  DbResult<void> bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  DbResult<void> bind(int index, ByteView blob);
  DbResult<void> bind(int index, const Bytes& blob) { return bind(index, ByteView(blob)); }
  DbResult<void> bind(int index, std::int64_t number);
  DbResult<void> bind(int index, int number) { return bind(index, std::int64_t{number}); }
  DbResult<void> bind(int index, std::nullopt_t);
  template <class T>
  DbResult<void> bind(int index, const std::optional<T>& value) {
    if (!value)
      return bind(index, std::nullopt);
    return bind(index, *value);
  }

  // Binds the arguments to parameters 1, 2, ... in order; stops at the first failure.
  template <class... Args>
  DbResult<void> bind_all(const Args&... args) {
    [[maybe_unused]] int index = 0;  // unused when a statement takes no parameters
    DbResult<void> result;
    ((result.ok() ? (void)(result = bind(++index, args)) : (void)0), ...);
    return result;
  }

  // Advances: true when a row is ready, false when the statement is done. Fails with Database.
  DbResult<bool> step();

  // Runs the statement to its end, ignoring any rows. Fails with Database.
  DbResult<void> run();

  DbResult<std::string> text(int column) const;
  // The column's text or blob where SQLite holds it: valid until the statement steps again or is
  // reset, so a reader of many rows copies only what it keeps.
  DbResult<std::string_view> text_view(int column) const;
  DbResult<ByteView> blob_view(int column) const;
  DbResult<std::optional<std::string>> optional_text(int column) const;
  DbResult<Bytes> blob(int column) const;
  DbResult<std::optional<Bytes>> optional_blob(int column) const;
  DbResult<std::int64_t> integer(int column) const;
  DbResult<std::optional<std::int64_t>> optional_integer(int column) const;
  // An INTEGER flag column: any value other than 0 reads as set.
  DbResult<bool> flag(int column) const;

 private:
  friend class Db;
  Statement(sqlite3* db, sqlite3_stmt* stmt, bool* in_use = nullptr)
      : db_(db), stmt_(stmt), in_use_(in_use) {}
  // Finalises the statement, or hands a cached one back to the connection.
  void release();
  DbResult<void> check_bind(int rc) const;
  DbResult<void> expect_type(int column, int storage_class) const;
  bool is_null(int column) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;  // set for a statement kept prepared on the connection
};

// Prepares, binds and runs a statement that returns no rows; gives the number of rows changed.
template <class... Args>
DbResult<std::int64_t> db_run(Db& db, std::string_view sql, const Args&... args) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare(sql));
  QM_TRY(stmt.bind_all(args...));
  QM_TRY(stmt.run());
  return db.changes();
}

// Prepares, binds and runs a query; gives the text of the first column of every row, in order.
template <class... Args>
DbResult<std::vector<std::string>> db_texts(Db& db, std::string_view sql, const Args&... args) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare(sql));
  QM_TRY(stmt.bind_all(args...));
  std::vector<std::string> texts;
  for (;;) {
    QM_TRY_ASSIGN(const bool row, stmt.step());
    if (!row)
      return texts;
    QM_TRY_ASSIGN(std::string text, stmt.text(0));
    texts.push_back(std::move(text));
  }
}

// As db_run, with the statement kept prepared on the connection (Db::prepare_cached).
template <class... Args>
DbResult<std::int64_t> db_run_cached(Db& db, std::string_view sql, const Args&... args) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare_cached(sql));
  QM_TRY(stmt.bind_all(args...));
  QM_TRY(stmt.run());
  return db.changes();
}

}  // namespace qm::core
