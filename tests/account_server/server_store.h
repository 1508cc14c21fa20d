// tests/account_server/server_store.h — the test server's state in one SQLite database:
// accounts, devices, items with the revision counter, blobs, invitations and snapshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qm::test {

struct StoredAccount {
  std::string id;
  std::string email;
  std::string role;
  bool disabled = false;
  std::optional<std::int64_t> quota_bytes;
  std::int64_t created_at = 0;
  std::string kdf_params;  // the JSON text as received
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> wrapped_vault_key;
  std::optional<std::vector<std::uint8_t>> wrapped_by_recovery;
  std::vector<std::uint8_t> key_check;
  std::vector<std::uint8_t> auth_hash;
  std::int64_t revision = 0;
};

struct StoredDevice {
  std::string id;
  std::string account_id;
  std::string name;
  std::string platform;
  std::int64_t created_at = 0;
  std::int64_t last_seen = 0;
};

struct StoredItem {
  std::string id;
  std::string type_enc;
  std::vector<std::uint8_t> ciphertext;
  std::int64_t revision = 0;
  std::int64_t updated_at = 0;
  bool deleted = false;
};

struct StoredInvite {
  std::string id;
  std::string code;
  std::optional<std::string> note;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::optional<std::string> used_by_email;
  std::optional<std::int64_t> used_at;
};

// A prepared statement; bind by position from 1, step, read columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& text);
  Statement& bind(int i, std::int64_t value);
  Statement& bind(int i, const std::vector<std::uint8_t>& bytes);
  Statement& bind_null(int i);
  // True while a row is available.
  bool step();
  void run();

  std::string text(int col) const;
  std::int64_t integer(int col) const;
  std::vector<std::uint8_t> blob(int col) const;
  bool is_null(int col) const;
  int column_count() const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class ServerStore {
 public:
  explicit ServerStore(const std::filesystem::path& file);
  ~ServerStore();
  ServerStore(const ServerStore&) = delete;
  ServerStore& operator=(const ServerStore&) = delete;

  sqlite3* db() const { return db_; }
  void exec(const char* sql);

  std::optional<StoredAccount> account_by_email(const std::string& email);
  std::optional<StoredAccount> account_by_id(const std::string& id);
  void insert_account(const StoredAccount& a);
  std::int64_t account_count();
  std::int64_t admin_count();

  void insert_device(const StoredDevice& d, const std::string& token_hash);
  // The (account id, device id) of a live device token.
  std::optional<std::pair<std::string, std::string>> resolve_token(const std::string& token_hash);

  std::optional<StoredItem> item(const std::string& account_id, const std::string& id);
  void put_item(const std::string& account_id, const StoredItem& item);
  // Items with a revision above `since`, ascending, at most `limit`.
  std::vector<StoredItem> items_since(const std::string& account_id, std::int64_t since,
                                      std::int64_t limit);
  std::int64_t next_revision(const std::string& account_id);
  void set_revision(const std::string& account_id, std::int64_t revision);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace qm::test
