/*
 * Checks what vault_open does with the file it is given, before a key is involved: it refuses a
 * path without a file, migrates an older schema to version 7, reads the account row and reports a
 * file without one as not created. The tests prepare database files with raw SQL, open them and
 * look at the file again with raw SQL, so the code under test does not confirm its own work.
 * Several cases check that a refused or failed open leaves the file as it was. The last test
 * covers the place of the blob directory.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "qm/core/vault/schema.h"
#include "qm/core/vault/vault.h"
#include "qm/testing/temp_dir.h"
#include "raw_sqlite.h"

namespace qm::core {
namespace {

using VK = VaultError::Kind;
using test::raw_exec;
using test::raw_query;

// The schema at version 3, written out here independently of the migrations under test.
constexpr const char* kSchemaV3 = R"(
CREATE TABLE account (id TEXT PRIMARY KEY, email TEXT, server_url TEXT, kdf_params TEXT NOT NULL,
  salt BLOB NOT NULL, wrapped_vault_key BLOB NOT NULL, wrapped_by_recovery BLOB,
  key_check BLOB NOT NULL, last_seen_revision INTEGER NOT NULL DEFAULT 0,
  last_password_unlock_at INTEGER NOT NULL, device_id TEXT, role TEXT, last_sync_at INTEGER,
  remote_wrapped_vault_key BLOB);
CREATE TABLE items (id TEXT PRIMARY KEY, type TEXT NOT NULL, ciphertext BLOB NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 1);
CREATE TABLE item_history (item_id TEXT NOT NULL, revision INTEGER NOT NULL,
  ciphertext BLOB NOT NULL, replaced_at INTEGER NOT NULL);
CREATE INDEX item_history_item ON item_history(item_id, replaced_at);
CREATE TABLE blobs (blob_id TEXT PRIMARY KEY, file_item_id TEXT, chunk_index INTEGER,
  size INTEGER, local_path TEXT, state TEXT);
CREATE TABLE device_local (item_id TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY (item_id, key));
CREATE TABLE search_index (id INTEGER PRIMARY KEY, ciphertext BLOB);
PRAGMA user_version = 3;
)";

// Values chosen so that a migration shows: the revision 42 must be reset, and the blob row exists
// before its table has a last_access column. The columns are named, so the same statements also
// work on the current schema.
constexpr const char* kAccountV3 = R"(
INSERT INTO account (id, kdf_params, salt, wrapped_vault_key, wrapped_by_recovery, key_check,
  last_seen_revision, last_password_unlock_at)
VALUES ('0190a3e4-0000-7000-8000-000000000001',
  '{"alg":"argon2id","m_kib":262144,"t":3,"p":4}', x'00112233445566778899aabbccddeeff',
  x'01020304', NULL, x'0506', 42, 1700000000000);
INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state)
VALUES ('b1', 'f1', 0, 10, 'cached');
)";

// Sorted by name, so two texts are equal when the schemas are, whatever the order of creation.
// Indexes SQLite makes by itself have no SQL text, and group_concat leaves them out.
std::string schema_text(const std::filesystem::path& path) {
  return raw_query(path,
                   "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master "
                   "ORDER BY name)");
}

class VaultOpenTest : public ::testing::Test {
 protected:
  // The schema goes in first, then its rows. raw_exec returns the error text, so an empty result
  // means success.
  std::filesystem::path file_at_v3() {
    const auto path = dir_ / "vault.db";
    EXPECT_EQ(raw_exec(path, kSchemaV3), "");
    EXPECT_EQ(raw_exec(path, kAccountV3), "");
    return path;
  }

  test::TempDir dir_;
};

// Opening must not create a file as SQLite does by default; the empty folder also rules out
// journal files left beside it.
TEST_F(VaultOpenTest, MissingPathIsNotCreatedAndLeavesNoFile) {
  const auto path = dir_ / "vault.db";
  const auto r = vault_open(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), VK::kNotCreated);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// To SQLite an empty file is a valid database at version 0, so every batch runs and the result
// stays on disk. The call still reports kNotCreated, because there is no account row yet.
TEST_F(VaultOpenTest, EmptyFileIsMigratedAndNotCreated) {
  const auto path = dir_ / "vault.db";
  std::ofstream(path).close();
  const auto r = vault_open(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), VK::kNotCreated);
  EXPECT_EQ(raw_query(path, "PRAGMA user_version"), "7");
  // The WAL mode is stored in the file itself, so another connection sees it too.
  EXPECT_EQ(raw_query(path, "PRAGMA journal_mode"), "wal");
  for (const char* table :
       {"account", "items", "item_history", "blobs", "device_local", "search_index"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(raw_query(path, std::string("SELECT COUNT(*) FROM ") + table), "0");
  }
  // These three are indexes; queries would work without them, so their absence would go unnoticed
  // elsewhere.
  EXPECT_EQ(raw_query(path,
                      "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                      "('item_history_item', 'blobs_item', 'items_dirty')"),
            "3");
}

// The migration starts from the version in the file and runs just the later batches. Existing rows
// stay: the new columns read NULL and 0 for them, and last_seen_revision goes from 42 back to 0.
TEST_F(VaultOpenTest, VersionThreeGetsBatchesFourToSeven) {
  const auto path = file_at_v3();
  auto vault = vault_open(path);
  ASSERT_TRUE(vault.ok()) << vault.error().message();
  EXPECT_EQ(raw_query(path, "PRAGMA user_version"), "7");
  EXPECT_EQ(raw_query(path, "SELECT install_id FROM account"), "NULL");
  EXPECT_EQ(raw_query(path, "SELECT last_seen_revision FROM account"), "0");
  EXPECT_EQ(raw_query(path, "SELECT last_access FROM blobs"), "0");
  EXPECT_EQ(raw_query(path, "SELECT name FROM sqlite_master WHERE name = 'blobs_item'"),
            "blobs_item");

  // The row is read after the migration, so this also shows that the old account data came through
  // it unchanged.
  const AccountRow& account = vault->account();
  EXPECT_EQ(account.id, "0190a3e4-0000-7000-8000-000000000001");
  EXPECT_EQ(account.kdf_params, kKdfDefaults);
  EXPECT_EQ(account.salt.size(), 16u);
  // The bytes of x'01020304' from the inserted row, neither opened nor checked; opening a vault
  // needs no password.
  EXPECT_EQ(account.wrapped_vault_key, (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(account.wrapped_by_recovery.has_value());
  EXPECT_EQ(account.key_check, (Bytes{5, 6}));
  EXPECT_EQ(account.last_password_unlock_at, 1700000000000);
  EXPECT_EQ(vault->blob_dir(), dir_ / "blobs");
}

// A file is migrated only from a version between 0 and 6. The current one, a later one and even a
// negative one are opened as they are, and an unknown table does no harm.
TEST_F(VaultOpenTest, CurrentAndNewerSchemasAreOpenedUnchanged) {
  for (const char* version : {"7", "9", "-1"}) {
    SCOPED_TRACE(version);
    test::TempDir dir;
    const auto path = dir / "vault.db";
    {
      // A current file, then marked with the version under test and given an unknown table.
      std::ofstream(path).close();
      // This open fails for want of an account, but it leaves the complete current schema behind,
      // which is what the step is for.
      ASSERT_FALSE(vault_open(path).ok());
      ASSERT_EQ(raw_exec(path, std::string("CREATE TABLE future (x);") + kAccountV3 +
                                   "PRAGMA user_version = " + version + ";"),
                "");
    }
    // Taken after the preparation, so it includes the unknown table and the comparison covers
    // nothing but the second open.
    const std::string before = schema_text(path);
    auto vault = vault_open(path);
    ASSERT_TRUE(vault.ok()) << vault.error().message();
    EXPECT_EQ(raw_query(path, "PRAGMA user_version"), version);
    EXPECT_EQ(schema_text(path), before);
  }
}

// All batches run in one transaction. Batch 4 succeeds and batch 5 is made to fail; the file must
// then be at version 3 and not stop at 4.
TEST_F(VaultOpenTest, AFailingBatchRollsBackTheWholeMigration) {
  const auto path = file_at_v3();
  // Batch 5's update is the first to run while user_version reads 4 inside the migration.
  ASSERT_EQ(raw_exec(path,
                     "CREATE TRIGGER fail_batch_5 BEFORE UPDATE ON account "
                     "WHEN (SELECT user_version FROM pragma_user_version) = 4 "
                     "BEGIN SELECT RAISE(ABORT, 'injected'); END;"),
            "");
  // Includes the trigger, which has to survive the rollback as well.
  const std::string before = schema_text(path);
  const auto r = vault_open(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), VK::kDatabase);
  EXPECT_EQ(r.error().message(), "数据库错误：injected");
  // SQLite keeps user_version in the database header, so the rollback restores it together with
  // the tables.
  EXPECT_EQ(raw_query(path, "PRAGMA user_version"), "3");
  EXPECT_EQ(schema_text(path), before);  // no install_id column of batch 4
  EXPECT_EQ(raw_query(path, "SELECT last_seen_revision FROM account"), "42");
}

// Version 0 means nothing has been set up, so the first batch creates all tables and fails on the
// existing one. The account table must not remain either, whichever was created first.
TEST_F(VaultOpenTest, TablesAlreadyPresentAtVersionZeroFailTheMigration) {
  const auto path = dir_ / "vault.db";
  ASSERT_EQ(raw_exec(path, "CREATE TABLE items (x);"), "");
  const auto r = vault_open(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), VK::kDatabase);
  EXPECT_EQ(raw_query(path, "PRAGMA user_version"), "0");
  EXPECT_EQ(raw_query(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'account'"), "0");
}

// Each case changes one thing in a version 3 file, which is then migrated and read; an empty error
// means the file must open. SQLite does not enforce column types, so the reader checks them: text
// stays text in a BLOB column, and 1.5 stays REAL in an INTEGER column because it cannot be
// converted without loss. A repeated member in kdf_params is refused even when both values agree.
TEST_F(VaultOpenTest, AccountRowReadingTable) {
  struct Case {
    const char* name;
    const char* change;
    std::optional<VaultError> error;
  };
  const Case cases[] = {
      {"kdf_params_not_json", "UPDATE account SET kdf_params = 'not json'",
       VaultError::corrupt("kdf_params")},
      {"kdf_params_duplicate_member",
       R"(UPDATE account SET kdf_params = '{"alg":"argon2id","m_kib":1,"m_kib":1,"t":1,"p":1}')",
       VaultError::corrupt("kdf_params")},
      // Out of range parameters open; they fail only when a key is derived.
      {"kdf_params_out_of_range",
       R"(UPDATE account SET kdf_params = '{"alg":"argon2id","m_kib":1,"t":0,"p":99}')",
       std::nullopt},
      {"recovery_wrap_present", "UPDATE account SET wrapped_by_recovery = x'0102'", std::nullopt},
      {"salt_as_text", "UPDATE account SET salt = 'text salt'",
       VaultError::database("column salt holds TEXT, expected BLOB")},
      {"time_as_real", "UPDATE account SET last_password_unlock_at = 1.5",
       VaultError::database("column last_password_unlock_at holds REAL, expected INTEGER")},
      {"no_account_row", "DELETE FROM account", VaultError(VK::kNotCreated)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that a change does not carry over to the next.
    test::TempDir dir;
    const auto path = dir / "vault.db";
    ASSERT_EQ(raw_exec(path, kSchemaV3), "");
    ASSERT_EQ(raw_exec(path, kAccountV3), "");
    ASSERT_EQ(raw_exec(path, c.change), "");
    const auto r = vault_open(path);
    // Stops the case when the outcome is the wrong way round, since reading the error of a
    // successful result would be invalid.
    ASSERT_EQ(r.ok(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error);
    }
  }
}

TEST_F(VaultOpenTest, AFileThatIsNotADatabaseIsRefusedUnchanged) {
  const auto path = dir_ / "vault.db";
  const std::string junk = "this is not an SQLite database file, just some text\n";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // vault is opened.
  std::ofstream(path) << junk;
  const auto r = vault_open(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), VK::kDatabase);
  std::ifstream in(path);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, junk);
}

// The last part of the path is replaced by "blobs", and a path without a folder is taken from the
// current one. The root counts as having no folder either: "/" gives "./blobs" and not "/blobs",
// which a bare parent_path() would lead to.
TEST(VaultBlobDirTest, IsBesideTheFile) {
  EXPECT_EQ(vault_blob_dir("/home/u/.local/share/quivermarsh/vault.db"),
            "/home/u/.local/share/quivermarsh/blobs");
  EXPECT_EQ(vault_blob_dir("/v/vault.db"), "/v/blobs");
  EXPECT_EQ(vault_blob_dir("vault.db"), "./blobs");
  EXPECT_EQ(vault_blob_dir(""), "./blobs");
  EXPECT_EQ(vault_blob_dir("/"), "./blobs");
}

}  // namespace
}  // namespace qm::core
