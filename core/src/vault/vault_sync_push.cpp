#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/type_tag.h"
#include "qm/core/vault/vault_sync.h"
#include "remote_item_write.h"
#include "remote_page_index.h"

namespace qm::core {
namespace {

// A file item's content goes to the server as blobs before the item that names them: while a
// blob of a live file item still waits for upload, pushing the item would hand other devices a
// file they cannot fetch. A deleted file item needs no content and goes at once.
constexpr std::string_view kHeldBack =
    "(items.type = 'file' AND items.deleted = 0 AND EXISTS (\n"
    "SELECT 1 FROM blobs b WHERE b.file_item_id = items.id AND b.state = 'pending_upload'))";

const std::string& collect_dirty_sql() {
  static const std::string sql =
      "SELECT id, type, ciphertext, revision, updated_at, deleted FROM items\n"
      "WHERE dirty = 1 AND NOT " +
      std::string(kHeldBack) + " ORDER BY updated_at LIMIT ?1";
  return sql;
}

// Stops at the first item that waits: a first sync asks after every few batches, and counting
// every dirty row each time made the asking of a large vault's first sync grow with the square
// of its size.
const std::string& any_dirty_sql() {
  static const std::string sql =
      "SELECT EXISTS (SELECT 1 FROM items WHERE dirty = 1 AND NOT " + std::string(kHeldBack) + ")";
  return sql;
}

constexpr const char* kAcceptPushed =
    "UPDATE items SET revision = ?1,\n"
    "dirty = CASE WHEN ciphertext = ?2 AND deleted = ?3 THEN 0 ELSE 1 END\n"
    "WHERE id = ?4";

DbResult<SyncItem> read_dirty_row(const Statement& stmt, const TypeTags& tags) {
  SyncItem item;
  QM_TRY_ASSIGN(item.id, stmt.text(0));
  QM_TRY_ASSIGN(const std::string type_text, stmt.text(1));
  QM_TRY_ASSIGN(item.ciphertext, stmt.blob(2));
  QM_TRY_ASSIGN(item.revision, stmt.integer(3));
  QM_TRY_ASSIGN(item.updated_at, stmt.integer(4));
  QM_TRY_ASSIGN(item.deleted, stmt.flag(5));
  const std::optional<ItemType> type = item_type_parse(type_text);
  if (!type)
    return VaultError::corrupt("item type");
  item.type_enc = tags.tag(*type);
  return item;
}

// The pushed items by id, the first of each id winning, so that matching a batch's answers
// costs one look-up each.
class PushedById {
 public:
  explicit PushedById(std::span<const SyncItem> pushed) {
    by_id_.reserve(pushed.size());
    for (const SyncItem& item : pushed)
      by_id_.emplace(item.id, &item);
  }
  const SyncItem* find(std::string_view id) const {
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string_view, const SyncItem*> by_id_;
};

DbResult<bool> record_accepted(Vault& vault, const PushedById& pushed, const PushAccepted& ok) {
  const SyncItem* found = pushed.find(ok.id);
  if (found == nullptr)
    return false;
  QM_TRY(db_run_cached(vault.db(), kAcceptPushed, ok.revision, found->ciphertext,
                       std::int64_t{found->deleted ? 1 : 0}, ok.id));
  return true;
}

}  // namespace

DbResult<std::vector<SyncItem>> vault_collect_dirty(Vault& vault, std::size_t limit) {
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  const TypeTags tags(*key);
  QM_TRY_ASSIGN(Statement stmt, vault.db().prepare(collect_dirty_sql()));
  const auto bound = static_cast<std::int64_t>(
      std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max()));
  QM_TRY(stmt.bind(1, bound));
  std::vector<SyncItem> items;
  for (;;) {
    QM_TRY_ASSIGN(const bool row, stmt.step());
    if (!row)
      return items;
    QM_TRY_ASSIGN(SyncItem item, read_dirty_row(stmt, tags));
    items.push_back(std::move(item));
  }
}

DbResult<bool> vault_count_dirty(Vault& vault) {
  QM_TRY_ASSIGN(Statement stmt, vault.db().prepare(any_dirty_sql()));
  QM_TRY(stmt.step());
  return stmt.flag(0);
}

DbResult<PushApplied> vault_apply_push_result(Vault& vault, std::span<const SyncItem> pushed,
                                              std::span<const PushResult> results) {
  PushApplied applied;
  const PushedById by_id(pushed);
  // A locked vault records the accepted changes and fails at the first conflict.
  const std::optional<TypeTags> tags =
      vault.is_unlocked() ? std::optional<TypeTags>(vault.unlocked()->vault_key) : std::nullopt;
  RemotePageIndex index;
  // One transaction for the batch's answers. Each accepted change is one statement, which SQLite
  // undoes by itself when it fails; a conflict's server copy is a step of its own. On a failure
  // the answers recorded before it are committed.
  const DbResult<void> written =
      run_in_steps(vault.db(), [&](TransactionSteps& step) -> DbResult<void> {
        for (const PushResult& result : results) {
          if (const auto* ok = std::get_if<PushAccepted>(&result)) {
            QM_TRY_ASSIGN(const bool recorded, record_accepted(vault, by_id, *ok));
            applied.accepted += recorded ? 1 : 0;
            continue;
          }
          QM_TRY(step([&]() -> DbResult<void> {
            QM_TRY(vault_unlocked_key(vault));
            QM_TRY_ASSIGN(RemoteItemWritten one,
                          remote_item_write(vault, *tags, std::get<PushConflict>(result).server));
            applied.conflicts += one.conflict ? 1 : 0;
            index.keep(one);
            return {};
          }));
        }
        return {};
      });
  // An accepted change alters no summary; only the conflicts' server copies do.
  QM_TRY(index.finish(vault, written));
  return applied;
}

}  // namespace qm::core
