/*
 * Wraps an SQLite connection and its prepared statements so that destructors release the handles
 * and failures come back as VaultError values. Db::open yields the connection, prepare or
 * prepare_cached yields a Statement, and the caller binds, steps and then reads columns by type. A
 * cached statement is only lent: the in_use flag of its cache entry is set on lending and cleared
 * when the Statement is released. Statements must be gone before their Db closes.
 */
#include "qm/core/vault/db.h"

#include "qm/core/util/private_file.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <utility>

namespace qm::core {
namespace {

// Must be called before any further SQLite call on the connection, which could replace the
// message. A null handle means SQLite could not even allocate the connection, hence the
// out-of-memory text.
VaultError db_error(sqlite3* db) {
  return VaultError::database(db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM));
}

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

}  // namespace

// Compiled statements keyed by their exact SQL text. An entry leaves only when its first compile
// fails or the connection closes, so SQL with values spliced in would add an entry for each value;
// bound parameters keep the map small.
struct Db::Cache {
  struct Entry {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  // Nodes of an unordered_map stay where they are, so a statement may point at its entry.
  std::unordered_map<std::string, Entry> entries;
};

// The deleter is defined here because Cache is a complete type only in this file. It finalises the
// statements, which the map's own destructor would not do.
void Db::CacheFree::operator()(Cache* cache) const {
  for (auto& [sql, entry] : cache->entries)
    sqlite3_finalize(entry.stmt);
  delete cache;
}

Db::Db(sqlite3* handle) : handle_(handle), cache_(new Cache) {}

void Db::close() {
  // Statements are owned by their callers and finalised before the connection goes; the cached
  // ones go here.
  cache_.reset();
  // SQLite refuses to close a connection that still has unfinalised statements, so the cache has
  // to go first. For the null handle of a moved-from Db this call does nothing.
  sqlite3_close(handle_);
  handle_ = nullptr;
}

DbResult<Db> Db::open(const std::filesystem::path& path) {
  // SQLite would create a missing file with the umask's mode; it is made private first.
  if (auto made = ensure_private_file(path); !made.ok())
    return VaultError::io(made.error());
  sqlite3* handle = nullptr;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use one Db
  // at the same time. NOFOLLOW refuses a path that is a symbolic link.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle. It holds the error message, so the message is
    // read first, and the handle must be closed all the same.
    VaultError error = handle ? db_error(handle) : VaultError::database(sqlite3_errstr(rc));
    sqlite3_close(handle);
    return error;
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  return Db(handle);
}

// Cache entries stay at their addresses when the cache pointer moves, and a Statement keeps the
// raw handle, so statements already lent out survive the move. The source is left without handle
// or cache, fit only to be destroyed or assigned to.
Db::Db(Db&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), cache_(std::move(other.cache_)) {}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Db::~Db() {
  close();
}

DbResult<void> Db::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise. The text may hold
  // several statements; rows they return are dropped.
  const std::string text(sql);
  if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return db_error(handle_);
  return {};
}

DbResult<Statement> Db::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    VaultError error = db_error(handle_);
    sqlite3_finalize(stmt);
    return error;
  }
  return Statement(handle_, stmt);
}

// Lends the cached statement for this SQL, compiling it on first use. If it is already lent, as
// when a query runs inside a loop over the same query, the caller gets a separate uncached one,
// since sharing would disturb the outer loop's position and bindings.
DbResult<Statement> Db::prepare_cached(std::string_view sql) {
  auto [found, added] = cache_->entries.try_emplace(std::string(sql));
  Cache::Entry& entry = found->second;
  if (entry.in_use)
    return prepare(sql);
  if (added) {
    if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &entry.stmt,
                           nullptr) != SQLITE_OK) {
      VaultError error = db_error(handle_);
      sqlite3_finalize(entry.stmt);
      // Left in place, the entry would be found by the next call and lent out with no statement in
      // it.
      cache_->entries.erase(found);
      return error;
    }
  }
  entry.in_use = true;
  return Statement(handle_, entry.stmt, &entry.in_use);
}

bool Db::in_transaction() const {
  return sqlite3_get_autocommit(handle_) == 0;
}

std::int64_t Db::changes() const {
  return sqlite3_changes64(handle_);
}

std::int64_t Db::total_changes() const {
  return sqlite3_total_changes64(handle_);
}

// The number changes when another connection commits to the database, not when this one does, so
// only values read through the same Db can be compared.
DbResult<std::int64_t> Db::data_version() {
  QM_TRY_ASSIGN(Statement stmt, prepare_cached("PRAGMA data_version"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return VaultError::database("PRAGMA data_version returned no row");
  return stmt.integer(0);
}

std::string Db::last_error() const {
  return sqlite3_errmsg(handle_);
}

// Both pointers are cleared in the source. Otherwise its destructor would finalise the statement,
// or mark it free in the cache, while the new owner still uses it.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    in_use_ = std::exchange(other.in_use_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  release();
}

// A null in_use_ marks a statement this object owns and finalises, including the null one left by
// a move. A cached one goes back to its entry for the next caller.
void Statement::release() {
  if (in_use_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Reset, a cached statement holds no lock and no bound value until it is taken again.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *in_use_ = false;
}

DbResult<void> Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK)
    return db_error(db_);
  return {};
}

// Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the text at once, so
// the caller's buffer may go before step().
DbResult<void> Statement::bind(int index, std::string_view text) {
  return check_bind(
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

DbResult<void> Statement::bind(int index, ByteView blob) {
  // A zero-length blob must still be a BLOB, not NULL, so never pass a null pointer.
  static const std::uint8_t kEmpty = 0;
  const void* data = blob.empty() ? &kEmpty : blob.data();
  return check_bind(sqlite3_bind_blob64(stmt_, index, data, blob.size(), SQLITE_TRANSIENT));
}

DbResult<void> Statement::bind(int index, std::int64_t number) {
  return check_bind(sqlite3_bind_int64(stmt_, index, number));
}

DbResult<void> Statement::bind(int index, std::nullopt_t) {
  return check_bind(sqlite3_bind_null(stmt_, index));
}

DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  return db_error(db_);
}

// Steps to the end and drops any rows on the way.
DbResult<void> Statement::run() {
  for (;;) {
    QM_TRY_ASSIGN(const bool row, step());
    if (!row)
      return {};
  }
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// SQLite would silently convert a value of another type, reading the text "abc" as the integer 0;
// here it becomes an error such as "column size holds TEXT, expected INTEGER". The check comes
// before the value is read because a conversion can change the reported type.
DbResult<void> Statement::expect_type(int column, int storage_class) const {
  const int found = sqlite3_column_type(stmt_, column);
  if (found == storage_class)
    return {};
  std::string text = "column ";
  text += sqlite3_column_name(stmt_, column);
  text += " holds ";
  text += storage_class_name(found);
  text += ", expected ";
  text += storage_class_name(storage_class);
  return VaultError::database(text);
}

// The view points into SQLite's memory and ends with the next step or the release of the
// statement; text() copies it for longer use.
DbResult<std::string_view> Statement::text_view(int column) const {
  QM_TRY(expect_type(column, SQLITE_TEXT));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

DbResult<std::string> Statement::text(int column) const {
  QM_TRY_ASSIGN(const std::string_view text, text_view(column));
  return std::string(text);
}

DbResult<std::optional<std::string>> Statement::optional_text(int column) const {
  if (is_null(column))
    return std::optional<std::string>();
  QM_TRY_ASSIGN(std::string value, text(column));
  return std::optional<std::string>(std::move(value));
}

DbResult<ByteView> Statement::blob_view(int column) const {
  QM_TRY(expect_type(column, SQLITE_BLOB));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
  // SQLite returns a null pointer for a zero-length blob, which is a valid empty value here.
  return data ? ByteView(data, size) : ByteView();
}

DbResult<Bytes> Statement::blob(int column) const {
  QM_TRY_ASSIGN(const ByteView blob, blob_view(column));
  return Bytes(blob.begin(), blob.end());
}

DbResult<std::optional<Bytes>> Statement::optional_blob(int column) const {
  if (is_null(column))
    return std::optional<Bytes>();
  QM_TRY_ASSIGN(Bytes value, blob(column));
  return std::optional<Bytes>(std::move(value));
}

DbResult<std::int64_t> Statement::integer(int column) const {
  QM_TRY(expect_type(column, SQLITE_INTEGER));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

// Only NULL gives an empty optional; a value of another type is still an error.
DbResult<std::optional<std::int64_t>> Statement::optional_integer(int column) const {
  if (is_null(column))
    return std::optional<std::int64_t>();
  QM_TRY_ASSIGN(const std::int64_t value, integer(column));
  return std::optional<std::int64_t>(value);
}

DbResult<bool> Statement::flag(int column) const {
  QM_TRY_ASSIGN(const std::int64_t value, integer(column));
  return value != 0;
}

}  // namespace qm::core
