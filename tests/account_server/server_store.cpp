/*
 * Keeps the state of the test server in one SQLite database. Statement wraps a prepared statement:
 * parameters are bound by numbers from 1, then step() moves to each row, whose columns are read by
 * numbers from 0, or run() executes it to the end. ServerStore opens the file, creates the schema
 * and builds its typed queries on Statement, which the route handlers also use directly through
 * db(). Each account row holds the revision counter from which pushed items take their numbers.
 * Nothing here locks, so callers must serialise their access.
 */
#include "server_store.h"

#include <stdexcept>

#include <sqlite3.h>

namespace qm::test {

namespace {

// The tables are created without IF NOT EXISTS, so the constructor throws on a file that already
// has them. Several inserts name no columns and rely on this order, so a column that is added or
// moved here must change there too.
constexpr const char* kSchema = R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, role TEXT NOT NULL, disabled INTEGER NOT NULL,
  quota_bytes INTEGER, created_at INTEGER NOT NULL, kdf_params TEXT NOT NULL, salt BLOB NOT NULL,
  wrapped_vault_key BLOB NOT NULL, wrapped_by_recovery BLOB, key_check BLOB NOT NULL,
  auth_hash BLOB NOT NULL, revision INTEGER NOT NULL);
CREATE TABLE devices (
  id TEXT PRIMARY KEY, account_id TEXT NOT NULL, name TEXT NOT NULL, platform TEXT NOT NULL,
  created_at INTEGER NOT NULL, last_seen INTEGER NOT NULL, token_hash TEXT NOT NULL UNIQUE);
CREATE TABLE items (
  account_id TEXT NOT NULL, id TEXT NOT NULL, type_enc TEXT NOT NULL, ciphertext BLOB NOT NULL,
  revision INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted INTEGER NOT NULL,
  PRIMARY KEY (account_id, id));
-- A pull reads the items after a revision in revision order; without this every page would scan
-- and sort the whole account.
CREATE INDEX items_by_revision ON items (account_id, revision);
CREATE TABLE blobs (
  account_id TEXT NOT NULL, id TEXT NOT NULL, bytes BLOB NOT NULL, sha256 TEXT NOT NULL,
  file_item_id TEXT NOT NULL, PRIMARY KEY (account_id, id));
CREATE TABLE reservations (account_id TEXT PRIMARY KEY, bytes INTEGER NOT NULL);
CREATE TABLE invites (
  id TEXT PRIMARY KEY, code TEXT NOT NULL UNIQUE, note TEXT, created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL, used_by_email TEXT, used_at INTEGER);
CREATE TABLE snap_accounts (label TEXT, account_id TEXT, revision INTEGER,
  PRIMARY KEY (label, account_id));
CREATE TABLE snap_items (label TEXT, account_id TEXT, id TEXT, type_enc TEXT, ciphertext BLOB,
  revision INTEGER, updated_at INTEGER, deleted INTEGER);
)sql";

}  // namespace

// The -1 lets SQLite read up to the terminating zero. SQLite keeps its own copy of the text, so
// the caller may pass the c_str() of a temporary, as account_by_email() does. On failure stmt_ is
// set to null, so nothing is left to finalize although the destructor does not run.
Statement::Statement(sqlite3* db, const char* sql) {
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db));
}
Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary may be bound.
// Returning the statement allows the calls to be chained.
Statement& Statement::bind(int i, const std::string& text) {
  sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind(int i, std::int64_t value) {
  sqlite3_bind_int64(stmt_, i, value);
  return *this;
}
Statement& Statement::bind(int i, const std::vector<std::uint8_t>& bytes) {
  // An empty vector has no data pointer, which SQLite would store as NULL.
  if (bytes.empty()) {
    sqlite3_bind_zeroblob(stmt_, i, 0);
    return *this;
  }
  sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind_null(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}
// True means that a row is ready and its columns may be read, false that the statement has
// finished. Anything else throws, so a broken constraint of an insert shows up here and not in
// bind().
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}
void Statement::run() {
  while (step()) {
  }
}
// NULL and an empty text both give an empty string; is_null() tells them apart. The length is
// asked for after sqlite3_column_text, so it counts the bytes of the text form, and zeros inside
// the text survive.
std::string Statement::text(int col) const {
  const auto* p = sqlite3_column_text(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}
std::int64_t Statement::integer(int col) const {
  return sqlite3_column_int64(stmt_, col);
}
// SQLite returns a null pointer for NULL and also for a blob of length zero, so both become an
// empty vector. Where the difference matters, is_null() must be asked first.
std::vector<std::uint8_t> Statement::blob(int col) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
  return p ? std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
           : std::vector<std::uint8_t>();
}
int Statement::column_count() const {
  return sqlite3_column_count(stmt_);
}
bool Statement::is_null(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

ServerStore::ServerStore(const std::filesystem::path& file) {
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot open the test server database");
  // A test database: durability is not needed, speed is.
  exec("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
  exec("BEGIN");
  exec(kSchema);
  exec("COMMIT");
}
// sqlite3_close refuses to close while a prepared statement is still open, so no Statement may
// outlive the store.
ServerStore::~ServerStore() {
  sqlite3_close(db_);
}

// Runs all statements in the text, one after the other, and discards any rows. It binds nothing,
// so values belong in a Statement.
void ServerStore::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before sqlite3_free releases it, since the exception needs it
    // afterwards.
    std::string text = err ? err : "exec";
    sqlite3_free(err);
    throw std::runtime_error(text);
  }
}

namespace {

// read_account() reads these columns by position, so the order here and the indices there must
// change together.
constexpr const char* kAccountColumns =
    "id, email, role, disabled, quota_bytes, created_at, kdf_params, salt, wrapped_vault_key, "
    "wrapped_by_recovery, key_check, auth_hash, revision";

// Reads the current row, so step() must have returned true before.
StoredAccount read_account(const Statement& s) {
  StoredAccount a;
  a.id = s.text(0);
  a.email = s.text(1);
  a.role = s.text(2);
  a.disabled = s.integer(3) != 0;
  // Without this test NULL would be read as 0, and an account without a limit would turn into one
  // with no space at all.
  if (!s.is_null(4))
    a.quota_bytes = s.integer(4);
  a.created_at = s.integer(5);
  a.kdf_params = s.text(6);
  a.salt = s.blob(7);
  a.wrapped_vault_key = s.blob(8);
  if (!s.is_null(9))
    a.wrapped_by_recovery = s.blob(9);
  a.key_check = s.blob(10);
  a.auth_hash = s.blob(11);
  a.revision = s.integer(12);
  return a;
}

// Expects id, type_enc, ciphertext, revision, updated_at and deleted in this order, as both item()
// and items_since() select them.
StoredItem read_item(const Statement& s) {
  return StoredItem{s.text(0), s.text(1), s.blob(2), s.integer(3), s.integer(4), s.integer(5) != 0};
}

}  // namespace

// The column has SQLite's default collation, which compares byte by byte, so e-mails that differ
// only in case belong to different accounts.
std::optional<StoredAccount> ServerStore::account_by_email(const std::string& email) {
  Statement s(
      db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE email = ?1").c_str());
  s.bind(1, email);
  if (!s.step())
    return std::nullopt;
  return read_account(s);
}

std::optional<StoredAccount> ServerStore::account_by_id(const std::string& id) {
  Statement s(db_,
              (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?1").c_str());
  s.bind(1, id);
  if (!s.step())
    return std::nullopt;
  return read_account(s);
}

// The 13 values follow the column order of the schema. A duplicate id or e-mail makes run() throw,
// which is why registration looks for both beforehand.
void ServerStore::insert_account(const StoredAccount& a) {
  Statement s(
      db_, "INSERT INTO accounts VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  s.bind(1, a.id).bind(2, a.email).bind(3, a.role).bind(4, std::int64_t{a.disabled});
  if (a.quota_bytes)
    s.bind(5, *a.quota_bytes);
  else
    s.bind_null(5);
  s.bind(6, a.created_at).bind(7, a.kdf_params).bind(8, a.salt).bind(9, a.wrapped_vault_key);
  // The absent envelope must be stored as NULL, because an empty blob would be read back as an
  // envelope that is present.
  if (a.wrapped_by_recovery)
    s.bind(10, *a.wrapped_by_recovery);
  else
    s.bind_null(10);
  s.bind(11, a.key_check).bind(12, a.auth_hash).bind(13, a.revision);
  s.run();
}

std::int64_t ServerStore::account_count() {
  Statement s(db_, "SELECT COUNT(*) FROM accounts");
  s.step();
  return s.integer(0);
}

// Disabled admins are counted too, so disabling the only one does not make the next registration
// an admin.
std::int64_t ServerStore::admin_count() {
  Statement s(db_, "SELECT COUNT(*) FROM accounts WHERE role = 'admin'");
  s.step();
  return s.integer(0);
}

void ServerStore::insert_device(const StoredDevice& d, const std::string& token_hash) {
  Statement s(db_, "INSERT INTO devices VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  s.bind(1, d.id).bind(2, d.account_id).bind(3, d.name).bind(4, d.platform);
  s.bind(5, d.created_at).bind(6, d.last_seen).bind(7, token_hash);
  s.run();
}

// The account id comes first and the device id second; both are strings, so the compiler would not
// notice a swap in authenticate().
std::optional<std::pair<std::string, std::string>> ServerStore::resolve_token(
    const std::string& token_hash) {
  Statement s(db_, "SELECT account_id, id FROM devices WHERE token_hash = ?1");
  s.bind(1, token_hash);
  if (!s.step())
    return std::nullopt;
  return std::make_pair(s.text(0), s.text(1));
}

std::optional<StoredItem> ServerStore::item(const std::string& account_id, const std::string& id) {
  Statement s(db_,
              "SELECT id, type_enc, ciphertext, revision, updated_at, deleted FROM items "
              "WHERE account_id = ?1 AND id = ?2");
  s.bind(1, account_id).bind(2, id);
  if (!s.step())
    return std::nullopt;
  return read_item(s);
}

// Replaces the whole row with the same account and id and does not compare revisions. The caller
// must have settled conflicts and set a new revision before, as push() does.
void ServerStore::put_item(const std::string& account_id, const StoredItem& item) {
  Statement s(db_, "INSERT OR REPLACE INTO items VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  s.bind(1, account_id).bind(2, item.id).bind(3, item.type_enc).bind(4, item.ciphertext);
  s.bind(5, item.revision).bind(6, item.updated_at).bind(7, std::int64_t{item.deleted});
  s.run();
}

// The lower bound is exclusive: with items at revisions 3, 5 and 8, a call since 3 with limit 1
// returns only the one at 5. The ascending order lets a client go on from the last revision it
// received.
std::vector<StoredItem> ServerStore::items_since(const std::string& account_id, std::int64_t since,
                                                 std::int64_t limit) {
  Statement s(db_,
              "SELECT id, type_enc, ciphertext, revision, updated_at, deleted FROM items "
              "WHERE account_id = ?1 AND revision > ?2 ORDER BY revision LIMIT ?3");
  s.bind(1, account_id).bind(2, since).bind(3, limit);
  std::vector<StoredItem> out;
  while (s.step())
    out.push_back(read_item(s));
  return out;
}

// Raises the counter first and then reads it back, so an account at 41 stores and returns 42.
// These are two statements, so no other writer may come between them.
std::int64_t ServerStore::next_revision(const std::string& account_id) {
  Statement u(db_, "UPDATE accounts SET revision = revision + 1 WHERE id = ?1");
  u.bind(1, account_id).run();
  Statement s(db_, "SELECT revision FROM accounts WHERE id = ?1");
  s.bind(1, account_id);
  s.step();
  return s.integer(0);
}

// Writes the value without comparing it with the present one, so the counter can also go back. The
// next revision follows from it: after 10 is set, next_revision() returns 11.
void ServerStore::set_revision(const std::string& account_id, std::int64_t revision) {
  Statement u(db_, "UPDATE accounts SET revision = ?2 WHERE id = ?1");
  u.bind(1, account_id).bind(2, revision).run();
}

}  // namespace qm::test
