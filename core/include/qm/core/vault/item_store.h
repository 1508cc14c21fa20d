// core/vault/item_store.h — the item operations of an open vault: create, read, list, update with
// history, trash, restore, purge, per-device values and name-based ids. Every write keeps the
// unlocked vault's index in step with the table, and changes it only after the write succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/util/secret.h"
#include "qm/core/vault/item.h"
#include "qm/core/vault/item_summary.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// How many replaced versions of an item the history keeps.
inline constexpr std::int64_t kItemHistoryLimit = 10;

// The Vault Key of an unlocked vault, borrowed for the caller's use under the vault mutex; Locked
// while locked.
DbResult<const Key32*> vault_unlocked_key(const Vault& vault);

// Inserts a new row (revision 0, not deleted, dirty) with the time of this write and appends its
// summary to the index. Fails with Locked, Crypto, or Database (an id already present); nothing
// changes then.
DbResult<ItemSummary> vault_insert_item(Vault& vault, std::string_view id, ItemType type,
                                        const nlohmann::json& body);

// vault_insert_item under a new UUIDv7 id.
DbResult<ItemSummary> vault_create_item(Vault& vault, ItemType type, const nlohmann::json& body);

// The item with its body opened, trashed ones included. Fails with Locked, ItemNotFound, Corrupt
// ("item type", "item json"), Crypto or Database.
DbResult<Item> vault_get_item(Vault& vault, std::string_view id);

// The body's top-level member of that name when it is a JSON string; anything else (missing
// member, other kind, body not an object) is ItemNotFound.
DbResult<SecretString> vault_get_item_field(Vault& vault, std::string_view id,
                                            std::string_view field);

// Every row opened with the given key, trashed ones included, in the table's storage order. The
// first row that does not open (or whose type text is unknown) fails the whole listing.
DbResult<std::vector<Item>> vault_list_items(Vault& vault, const Key32& vault_key);

// Replaces the body (type and trash flag stay): in one transaction the current version goes to
// the history, trimmed to its 10 newest, and the row takes the new body, the time and dirty. Then
// the index entry is rebuilt. On failure nothing changes.
DbResult<ItemSummary> vault_update_item(Vault& vault, std::string_view id,
                                        const nlohmann::json& body);

// Records a version of the item in its history (revision -1) without changing the item, its dirty
// flag or the index; trimmed to 10.
DbResult<void> vault_replace_item_with_history(Vault& vault, std::string_view id,
                                               const nlohmann::json& body);

// Copies the row's current revision and ciphertext into the history at `time` and trims the
// item's history to 10. Runs inside the caller's transaction.
DbResult<void> item_history_push(Db& db, std::string_view id, std::int64_t time);

// Sets or clears the trash flag with the time of this write and marks the row dirty; ItemNotFound
// when no row has the id.
DbResult<void> vault_set_deleted(Vault& vault, std::string_view id, bool deleted);
DbResult<void> vault_delete_item(Vault& vault, std::string_view id);
DbResult<void> vault_restore_item(Vault& vault, std::string_view id);

// Removes the item with its history, per-device values and blob rows in one transaction; the blob
// files go after the commit (a file that cannot be removed stays as a harmless orphan). An id
// without a row succeeds without effect. On failure nothing changes.
DbResult<void> vault_purge_item(Vault& vault, std::string_view id);

// The per-device value of (item, key), or none. Fails with Locked, Crypto, or Corrupt
// "device_local utf8".
DbResult<std::optional<SecretString>> device_local_get(Vault& vault, std::string_view item_id,
                                                       std::string_view key);

// Stores (sealed) or, without a value, deletes the per-device value. Deleting works while locked.
DbResult<void> device_local_set(Vault& vault, std::string_view item_id, std::string_view key,
                                std::optional<std::string_view> value);

// The name-based (version 5) id of an item derived from the account and a key text; the same on
// every device of the account.
std::string derived_item_id(std::string_view account_id, std::string_view key);

// Index upkeep: replace the first entry with the summary's id (nothing when none has it, or the
// vault is locked); remove every entry with the id.
void vault_index_replace(Vault& vault, ItemSummary summary);
void vault_index_remove(Vault& vault, std::string_view id);

}  // namespace qm::core
