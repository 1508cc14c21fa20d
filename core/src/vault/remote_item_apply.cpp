#include <algorithm>

#include "qm/core/json/json_equal.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/vault/item_codec.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/merge.h"
#include "qm/core/vault/password_list.h"
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/type_tag.h"
#include "qm/core/vault/vault_sync.h"
#include "remote_item_write.h"

namespace qm::core {
namespace {

constexpr const char* kReadLocal =
    "SELECT ciphertext, revision, dirty, updated_at, deleted FROM items WHERE id = ?1";
constexpr const char* kInsertRemote =
    "INSERT INTO items (id, type, ciphertext, revision, updated_at, deleted, dirty) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)";
constexpr const char* kReplaceClean =
    "UPDATE items SET type = ?1, ciphertext = ?2, revision = ?3, updated_at = ?4, deleted = ?5, "
    "dirty = 0 WHERE id = ?6";
constexpr const char* kFindBase =
    "SELECT ciphertext FROM item_history WHERE item_id = ?1 AND revision = ?2\n"
    "ORDER BY replaced_at ASC, rowid ASC LIMIT 1";
constexpr const char* kInsertBase =
    "INSERT INTO item_history (item_id, revision, ciphertext, replaced_at) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kTakeServer =
    "UPDATE items SET ciphertext = ?1, revision = ?2, updated_at = ?3, deleted = ?4, dirty = 0 "
    "WHERE id = ?5";
constexpr const char* kStoreMerged =
    "UPDATE items SET ciphertext = ?1, revision = ?2, updated_at = ?3, deleted = ?4, dirty = 1 "
    "WHERE id = ?5";

std::int64_t flag(bool value) {
  return value ? 1 : 0;
}

struct LocalRow {
  Bytes ciphertext;
  std::int64_t revision = 0;
  bool dirty = false;
  std::int64_t updated_at = 0;
  bool deleted = false;
};

DbResult<std::optional<LocalRow>> read_local_row(Db& db, std::string_view id) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare_cached(kReadLocal));
  QM_TRY(stmt.bind(1, id));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::optional<LocalRow>();
  LocalRow local;
  QM_TRY_ASSIGN(local.ciphertext, stmt.blob(0));
  QM_TRY_ASSIGN(local.revision, stmt.integer(1));
  QM_TRY_ASSIGN(local.dirty, stmt.flag(2));
  QM_TRY_ASSIGN(local.updated_at, stmt.integer(3));
  QM_TRY_ASSIGN(local.deleted, stmt.flag(4));
  return std::optional<LocalRow>(std::move(local));
}

// The body both copies started from: the first history row recorded at the local revision.
DbResult<std::optional<WipedJson>> find_base(Db& db, const Key32& key, std::string_view id,
                                             ItemType type, std::int64_t revision) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare_cached(kFindBase));
  QM_TRY(stmt.bind_all(id, revision));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::optional<WipedJson>();
  QM_TRY_ASSIGN(const Bytes sealed, stmt.blob(0));
  QM_TRY_ASSIGN(nlohmann::json base, item_open(key, id, type, sealed));
  return std::optional<WipedJson>(WipedJson(std::move(base)));
}

struct Merged {
  WipedJson body;
  bool conflict = false;
  bool deleted = false;
};

// The three-way merge of the local copy with the server's, with the refinements of the types
// whose bodies hold lists (password lists) or file contents (repository secret files).
DbResult<Merged> merge_with_local(Vault& vault, const Key32& key, const SyncItem& item,
                                  ItemType type, const nlohmann::json& server,
                                  const LocalRow& local) {
  QM_TRY_ASSIGN(nlohmann::json opened, item_open(key, item.id, type, local.ciphertext));
  const WipedJson local_body(std::move(opened));
  QM_TRY_ASSIGN(const std::optional<WipedJson> base,
                find_base(vault.db(), key, item.id, type, local.revision));
  const nlohmann::json* base_body = base ? &**base : nullptr;
  // On equal times the server's copy counts as the newer one.
  const bool local_newer = item.updated_at < local.updated_at;
  MergeResult merged = item_merge_fields(base_body, *local_body, server, local_newer);
  Merged out{WipedJson(std::move(merged.merged)), merged.conflicted, false};
  if (type == ItemType::kNote && (password_list_is(*local_body) || password_list_is(server)))
    out.conflict = password_list_merge(base_body, *local_body, server, *out.body, local_newer);
  if (type == ItemType::kRepoSecret)
    repo_secret_merge_files(base_body, *local_body, server, *out.body, local_newer, vault.now());
  out.deleted = local_newer ? local.deleted : item.deleted;
  return out;
}

// Stores the merge: the local version goes to the history, the server's version becomes the
// base of the next merge, and the row takes the server's copy when the merge gave exactly that,
// or else the merged body, still dirty and based on the server's revision. Returns the row's
// new updated_at, or none when it took the server's copy.
DbResult<std::optional<std::int64_t>> store_merge(Vault& vault, const Key32& key,
                                                  const SyncItem& item, ItemType type,
                                                  const nlohmann::json& server,
                                                  const LocalRow& local, const Merged& merged) {
  Db& db = vault.db();
  const std::int64_t now = vault.now();
  QM_TRY(item_history_push(db, item.id, now));
  QM_TRY(db_run_cached(db, kInsertBase, item.id, item.revision, item.ciphertext, now));
  if (json_strict_equal(*merged.body, server) && merged.deleted == item.deleted) {
    QM_TRY(db_run_cached(db, kTakeServer, item.ciphertext, item.revision, item.updated_at,
                         flag(item.deleted), item.id));
    return std::optional<std::int64_t>();
  }
  QM_TRY_ASSIGN(const Bytes sealed, item_seal(key, item.id, type, *merged.body));
  const std::int64_t updated_at = std::max(now, local.updated_at);
  QM_TRY(db_run_cached(db, kStoreMerged, sealed, item.revision, updated_at, flag(merged.deleted),
                       item.id));
  return std::optional<std::int64_t>(updated_at);
}

// The index entry of the row as written; the body is moved out and wiped with the item.
ItemSummary summary_of(const Vault& vault, const SyncItem& item, ItemType type, WipedJson& body,
                       std::int64_t updated_at, bool deleted) {
  const Item written(item.id, type, std::move(*body), updated_at, deleted);
  return item_summary_text(written, vault.api_key_prefixes());
}

}  // namespace

DbResult<RemoteItemWritten> remote_item_write(Vault& vault, const TypeTags& tags,
                                              const SyncItem& item) {
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  const std::optional<ItemType> type = tags.type_of(item.type_enc);
  // An item of a type this program does not know, or tagged under another key, is not ours
  // to read; skipping it keeps the rest of the page moving.
  if (!type)
    return RemoteItemWritten{};
  QM_TRY_ASSIGN(nlohmann::json opened, item_open(*key, item.id, *type, item.ciphertext));
  WipedJson server(std::move(opened));
  Db& db = vault.db();
  QM_TRY_ASSIGN(const std::optional<LocalRow> local, read_local_row(db, item.id));
  auto server_copy = [&]() -> RemoteItemWritten {
    return {false, summary_of(vault, item, *type, server, item.updated_at, item.deleted)};
  };
  if (!local) {
    QM_TRY(db_run_cached(db, kInsertRemote, item.id, item_type_text(*type), item.ciphertext,
                         item.revision, item.updated_at, flag(item.deleted)));
    return server_copy();
  }
  if (local->revision >= item.revision)
    return RemoteItemWritten{};
  if (!local->dirty) {
    QM_TRY(item_history_push(db, item.id, vault.now()));
    QM_TRY(db_run_cached(db, kReplaceClean, item_type_text(*type), item.ciphertext, item.revision,
                         item.updated_at, flag(item.deleted), item.id));
    return server_copy();
  }
  QM_TRY_ASSIGN(Merged merged, merge_with_local(vault, *key, item, *type, *server, *local));
  QM_TRY_ASSIGN(const std::optional<std::int64_t> merged_at,
                store_merge(vault, *key, item, *type, *server, *local, merged));
  if (!merged_at) {
    RemoteItemWritten written = server_copy();
    written.conflict = merged.conflict;
    return written;
  }
  return RemoteItemWritten{merged.conflict,
                           summary_of(vault, item, *type, merged.body, *merged_at, merged.deleted)};
}

DbResult<bool> vault_apply_remote_item(Vault& vault, const SyncItem& item) {
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  const TypeTags tags(*key);
  RemoteItemWritten written;
  QM_TRY(run_in_transaction(vault.db(), [&]() -> DbResult<void> {
    QM_TRY_ASSIGN(written, remote_item_write(vault, tags, item));
    return {};
  }));
  if (written.summary)
    vault.unlocked()->index.put(std::move(*written.summary));
  return written.conflict;
}

}  // namespace qm::core
