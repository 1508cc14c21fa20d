/*
 * Keeps items as sealed JSON bodies in the items table and mirrors changes in the unlocked vault's
 * index. A write seals the body with the vault key, runs its SQL and touches the index only once
 * the database has accepted it; a read takes the row and opens the body with the same key, id and
 * type. An update first files the stored ciphertext in item_history, within the same transaction.
 * Deleting only sets a flag, while purging removes the rows and then the blob files. Values in
 * device_local are sealed separately, per item and key.
 */
#include "qm/core/vault/item_store.h"
#include "item_rows.h"

#include <algorithm>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/uuid.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/item_codec.h"
#include "qm/core/vault/transaction.h"

namespace qm::core {
namespace {

// The program's own namespace for name-based item ids; part of every group id ever made.
constexpr std::string_view kDerivedIdNamespace = "6f1d3c2a-8b4e-5a7f-9c0d-2e4b6a8c1f35";

// Copies the stored ciphertext as it stands, without opening it, so it has to run before the
// UPDATE that overwrites it. An unknown id copies no row.
constexpr const char* kHistoryCopy =
    "INSERT INTO item_history (item_id, revision, ciphertext, replaced_at)\n"
    "SELECT id, revision, ciphertext, ?2 FROM items WHERE id = ?1";
// Keeps the newest ?2 rows of one item. rowid settles equal times: with a limit of 2 and rows 1,
// 2, 3 replaced at 10, 20, 20, rows 3 and 2 stay and row 1 goes.
constexpr const char* kHistoryTrim =
    "DELETE FROM item_history WHERE item_id = ?1 AND rowid NOT IN\n"
    "(SELECT rowid FROM item_history WHERE item_id = ?1 ORDER BY replaced_at DESC, rowid DESC "
    "LIMIT ?2)";

// An unknown type text is reported as corruption, so one such row ends a whole listing instead of
// being skipped.
DbResult<ItemType> parse_type(std::string_view text) {
  const auto type = item_type_parse(text);
  if (!type)
    return VaultError::corrupt("item type");
  return *type;
}

DbResult<void> history_trim(Db& db, std::string_view id) {
  QM_TRY(db_run_cached(db, kHistoryTrim, id, kItemHistoryLimit));
  return {};
}

}  // namespace

// The pointer reaches into the vault's unlocked state and is borrowed, so use it within the call
// and do not store it. Some callers drop the result and use this purely as the lock check.
DbResult<const Key32*> vault_unlocked_key(const Vault& vault) {
  if (!vault.is_unlocked())
    return VaultError::Kind::kLocked;
  return &vault.unlocked()->vault_key;
}

// The caller chooses the id. Sealing and the insert can both fail, and either returns before the
// index is touched, so the index gains no item that the table lacks.
DbResult<ItemSummary> vault_insert_item(Vault& vault, std::string_view id, ItemType type,
                                        const nlohmann::json& body) {
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  QM_TRY_ASSIGN(const Bytes sealed, item_seal(*key, id, type, body));
  const std::int64_t now = vault.now();
  QM_TRY(db_run(vault.db(),
                "INSERT INTO items (id, type, ciphertext, updated_at) VALUES (?1, ?2, ?3, ?4)", id,
                item_type_text(type), sealed, now));
  // The summary is built from the plain body already in hand, with the same time as the row, which
  // saves reading the row back and opening it.
  const Item item(std::string(id), type, body, now, false);
  ItemSummary summary = item_summary_text(item, vault.api_key_prefixes());
  vault.unlocked()->index.put(summary);
  return summary;
}

DbResult<ItemSummary> vault_create_item(Vault& vault, ItemType type, const nlohmann::json& body) {
  QM_TRY(vault_unlocked_key(vault));
  // A version 7 UUID starts with its timestamp, so ids made later sort later, to the millisecond.
  QM_TRY_ASSIGN(const std::string id, uuid_v7(vault.now()));
  return vault_insert_item(vault, id, type, body);
}

// Deleted items are returned as well, with their flag set; a caller that wants live items has to
// check it.
DbResult<Item> vault_get_item(Vault& vault, std::string_view id) {
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  QM_TRY_ASSIGN(Statement stmt,
                vault.db().prepare("SELECT type, ciphertext, updated_at, deleted FROM items "
                                   "WHERE id = ?1"));
  QM_TRY(stmt.bind(1, id));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return VaultError::Kind::kItemNotFound;
  QM_TRY_ASSIGN(const std::string type_text, stmt.text(0));
  QM_TRY_ASSIGN(const Bytes sealed, stmt.blob(1));
  QM_TRY_ASSIGN(const std::int64_t updated_at, stmt.integer(2));
  QM_TRY_ASSIGN(const bool deleted, stmt.flag(3));
  // The type must be known before the body is opened, because item_open takes it along with the
  // id.
  QM_TRY_ASSIGN(const ItemType type, parse_type(type_text));
  QM_TRY_ASSIGN(nlohmann::json body, item_open(*key, id, type, sealed));
  return Item(std::string(id), type, std::move(body), updated_at, deleted);
}

// A missing item, a body that is not an object, and a field that is absent or not a string all
// give kItemNotFound, so the caller cannot tell them apart.
DbResult<SecretString> vault_get_item_field(Vault& vault, std::string_view id,
                                            std::string_view field) {
  QM_TRY_ASSIGN(const Item item, vault_get_item(vault, id));
  if (!item.body.is_object())
    return VaultError::Kind::kItemNotFound;
  const auto found = item.body.find(field);
  if (found == item.body.end() || !found->is_string())
    return VaultError::Kind::kItemNotFound;
  // get_ref reads the string in place, so no extra plain std::string is made on the way to the
  // SecretString.
  return SecretString(found->get_ref<const std::string&>());
}

namespace {

// sealed_row_of reads these columns by position, so the two must change together. There is no
// WHERE clause: deleted items are included.
constexpr const char* kSelectItemRows =
    "SELECT id, type, ciphertext, updated_at, deleted FROM items";

// The row the statement stands on, still sealed.
DbResult<SealedItemRow> sealed_row_of(const Statement& stmt) {
  SealedItemRow row;
  QM_TRY_ASSIGN(row.id, stmt.text_view(0));
  // The type is parsed before returning, so this view need not outlive the call; the id and the
  // sealed body leave as views.
  QM_TRY_ASSIGN(const std::string_view type_text, stmt.text_view(1));
  QM_TRY_ASSIGN(row.sealed, stmt.blob_view(2));
  QM_TRY_ASSIGN(row.updated_at, stmt.integer(3));
  QM_TRY_ASSIGN(row.deleted, stmt.flag(4));
  QM_TRY_ASSIGN(row.type, parse_type(type_text));
  return row;
}

}  // namespace

// Call it while the row's views are still valid. The id is copied into the Item, which can then
// outlive the statement's row.
DbResult<Item> item_row_open(const Key32& vault_key, const SealedItemRow& row) {
  QM_TRY_ASSIGN(nlohmann::json body, item_open(vault_key, row.id, row.type, row.sealed));
  return Item(std::string(row.id), row.type, std::move(body), row.updated_at, row.deleted);
}

// Takes no key and does not check the lock, since nothing is opened here.
DbResult<void> vault_visit_sealed_item_rows(
    Vault& vault, const std::function<void(const SealedItemRow&)>& visit) {
  QM_TRY_ASSIGN(Statement stmt, vault.db().prepare(kSelectItemRows));
  for (;;) {
    QM_TRY_ASSIGN(const bool more, stmt.step());
    if (!more)
      return {};
    QM_TRY_ASSIGN(const SealedItemRow row, sealed_row_of(stmt));
    visit(row);
  }
}

DbResult<void> vault_visit_items(Vault& vault, const Key32& vault_key,
                                 const std::function<void(Item&&)>& visit) {
  QM_TRY_ASSIGN(Statement stmt, vault.db().prepare(kSelectItemRows));
  for (;;) {
    QM_TRY_ASSIGN(const bool more, stmt.step());
    if (!more)
      return {};
    QM_TRY_ASSIGN(const SealedItemRow row, sealed_row_of(stmt));
    QM_TRY_ASSIGN(Item item, item_row_open(vault_key, row));
    visit(std::move(item));
  }
}

// If a row fails, the items gathered so far are dropped and only the error is returned.
DbResult<std::vector<Item>> vault_list_items(Vault& vault, const Key32& vault_key) {
  std::vector<Item> items;
  QM_TRY(
      vault_visit_items(vault, vault_key, [&](Item&& item) { items.push_back(std::move(item)); }));
  return items;
}

// Opens no transaction of its own; vault_update_item supplies one. The trim follows the copy so
// that the new row counts toward the limit.
DbResult<void> item_history_push(Db& db, std::string_view id, std::int64_t time) {
  QM_TRY(db_run_cached(db, kHistoryCopy, id, time));
  return history_trim(db, id);
}

DbResult<ItemSummary> vault_update_item(Vault& vault, std::string_view id,
                                        const nlohmann::json& body) {
  // Reading the old item proves that the id exists and supplies the type and deleted flag, which
  // an update leaves unchanged.
  QM_TRY_ASSIGN(const Item old, vault_get_item(vault, id));
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  // Sealing happens before the transaction, so a failure here leaves the database untouched.
  QM_TRY_ASSIGN(const Bytes sealed, item_seal(*key, id, old.type, body));
  const std::int64_t now = vault.now();
  Db& db = vault.db();
  QM_TRY(run_in_transaction(db, [&]() -> DbResult<void> {
    // The history copy must precede the UPDATE, or it would file the new ciphertext as the old
    // one. Both share one transaction, so neither is kept without the other.
    QM_TRY(item_history_push(db, id, now));
    QM_TRY(db_run(db, "UPDATE items SET ciphertext = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3",
                  sealed, now, id));
    return {};
  }));
  const Item updated(std::string(id), old.type, body, now, old.deleted);
  ItemSummary summary = item_summary_text(updated, vault.api_key_prefixes());
  vault_index_replace(vault, summary);
  return summary;
}

// Files the given body as a history row with revision -1, sealed under the item's stored type. The
// items row and the index stay as they are.
DbResult<void> vault_replace_item_with_history(Vault& vault, std::string_view id,
                                               const nlohmann::json& body) {
  QM_TRY_ASSIGN(const Item old, vault_get_item(vault, id));
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  QM_TRY_ASSIGN(const Bytes sealed, item_seal(*key, id, old.type, body));
  const std::int64_t now = vault.now();
  Db& db = vault.db();
  return run_in_transaction(db, [&]() -> DbResult<void> {
    QM_TRY(db_run(db,
                  "INSERT INTO item_history (item_id, revision, ciphertext, replaced_at) "
                  "VALUES (?1, -1, ?2, ?3)",
                  id, sealed, now));
    return history_trim(db, id);
  });
}

// Keeps the body, history and blobs, which is what lets a restore undo it. Setting the state an
// item already has still counts as a change and renews updated_at.
DbResult<void> vault_set_deleted(Vault& vault, std::string_view id, bool deleted) {
  QM_TRY(vault_unlocked_key(vault));
  const std::int64_t now = vault.now();
  QM_TRY_ASSIGN(
      const std::int64_t changed,
      db_run(vault.db(), "UPDATE items SET deleted = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3",
             std::int64_t{deleted ? 1 : 0}, now, id));
  // No row matched the id; returning here also keeps the index from being told of it.
  if (changed == 0)
    return VaultError::Kind::kItemNotFound;
  if (vault.is_unlocked())
    vault.unlocked()->index.set_deleted(id, deleted, now);
  return {};
}

DbResult<void> vault_delete_item(Vault& vault, std::string_view id) {
  return vault_set_deleted(vault, id, true);
}

DbResult<void> vault_restore_item(Vault& vault, std::string_view id) {
  return vault_set_deleted(vault, id, false);
}

DbResult<void> vault_purge_item(Vault& vault, std::string_view id) {
  QM_TRY(vault_unlocked_key(vault));
  Db& db = vault.db();
  std::vector<std::string> blob_ids;
  // The blob rows go with the item in one transaction, and the files only after it committed:
  // a failed purge must not leave a file item whose content is gone.
  QM_TRY(run_in_transaction(db, [&]() -> DbResult<void> {
    // The ids must be read before the next step deletes the rows that hold them; they are kept
    // outside the lambda for the file removal after the commit.
    QM_TRY_ASSIGN(blob_ids, blob_ids_for_item(db, id));
    QM_TRY(blob_rows_delete_for_item(db, id));
    QM_TRY(db_run(db, "DELETE FROM item_history WHERE item_id = ?1", id));
    QM_TRY(db_run(db, "DELETE FROM device_local WHERE item_id = ?1", id));
    QM_TRY(db_run(db, "DELETE FROM items WHERE id = ?1", id));
    return {};
  }));
  for (const std::string& blob_id : blob_ids)
    blob_remove(vault.blob_dir(), blob_id);
  vault_index_remove(vault, id);
  return {};
}

// An absent value is a success holding an empty optional; errors are left for a locked vault, a
// failed read or a value that does not open.
DbResult<std::optional<SecretString>> device_local_get(Vault& vault, std::string_view item_id,
                                                       std::string_view key) {
  QM_TRY_ASSIGN(const Key32* vault_key, vault_unlocked_key(vault));
  QM_TRY_ASSIGN(
      Statement stmt,
      vault.db().prepare("SELECT value FROM device_local WHERE item_id = ?1 AND key = ?2"));
  QM_TRY(stmt.bind_all(item_id, key));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::optional<SecretString>();
  QM_TRY_ASSIGN(const Bytes sealed, stmt.blob(0));
  // The item id and key are authenticated with the value, so a sealed value moved to another row
  // does not open.
  QM_TRY_ASSIGN(const SecretBytes plain,
                envelope_open(*vault_key, aad_device_local(item_id, key), sealed));
  if (!is_valid_utf8(plain.as_text()))
    return VaultError::corrupt("device_local utf8");
  return std::optional<SecretString>(SecretString(plain.as_text()));
}

DbResult<void> device_local_set(Vault& vault, std::string_view item_id, std::string_view key,
                                std::optional<std::string_view> value) {
  // No value means delete, which needs no vault key. An empty string is still a value and is
  // sealed and stored.
  if (!value) {
    QM_TRY(db_run(vault.db(), "DELETE FROM device_local WHERE item_id = ?1 AND key = ?2", item_id,
                  key));
    return {};
  }
  QM_TRY_ASSIGN(const Key32* vault_key, vault_unlocked_key(vault));
  QM_TRY_ASSIGN(const Bytes sealed,
                envelope_seal(*vault_key, aad_device_local(item_id, key), as_bytes(*value)));
  QM_TRY(db_run(vault.db(),
                "INSERT INTO device_local (item_id, key, value) VALUES (?1, ?2, ?3)\n"
                "ON CONFLICT(item_id, key) DO UPDATE SET value = excluded.value",
                item_id, key, sealed));
  return {};
}

// The same account and key give the same id each time, so an item can be found again without
// storing a mapping.
std::string derived_item_id(std::string_view account_id, std::string_view key) {
  static const UuidBytes kNamespace = *uuid_parse(kDerivedIdNamespace);
  std::string name(account_id);
  // The zero byte marks where the account ends: without it, "ab" with "c" and "a" with "bc" would
  // both be hashed as "abc".
  name.push_back('\0');
  name.append(key);
  return uuid_v5(kNamespace, name);
}

// Does nothing while the vault is locked, as there is no index to update then.
void vault_index_replace(Vault& vault, ItemSummary summary) {
  if (vault.is_unlocked())
    vault.unlocked()->index.replace(std::move(summary));
}

void vault_index_remove(Vault& vault, std::string_view id) {
  if (!vault.is_unlocked())
    return;
  vault.unlocked()->index.remove(id);
}

}  // namespace qm::core
