/*
 * Answers two questions about syncing straight from the vault's database: which server connection
 * the account row holds, and whether local changes still wait to be sent. Database errors are
 * passed up, so an empty or false answer comes from a query that ran.
 */
#include "qm/app/state/vault_sync_state.h"

namespace qm::app {

core::DbResult<std::optional<VaultSyncState>> vault_sync_state(core::Vault& vault) {
  QM_TRY_ASSIGN(core::Statement row,
                vault.db().prepare("SELECT server_url, email, device_id, role, "
                                   "last_seen_revision, last_sync_at FROM account"));
  QM_TRY_ASSIGN(const bool found, row.step());
  if (!found)
    return std::optional<VaultSyncState>();
  QM_TRY_ASSIGN(std::optional<std::string> server_url, row.optional_text(0));
  QM_TRY_ASSIGN(std::optional<std::string> email, row.optional_text(1));
  QM_TRY_ASSIGN(std::optional<std::string> device_id, row.optional_text(2));
  QM_TRY_ASSIGN(std::optional<std::string> role, row.optional_text(3));
  QM_TRY_ASSIGN(const std::int64_t last_seen_revision, row.integer(4));
  QM_TRY_ASSIGN(const std::optional<std::int64_t> last_sync_at, row.optional_integer(5));
  // A server address and a device id together make a connection; a row lacking either reads as not
  // connected. A missing email or role does not count against it and gets a default below.
  if (!server_url || !device_id)
    return std::optional<VaultSyncState>();
  return std::optional<VaultSyncState>(
      VaultSyncState{std::move(*server_url), email.value_or(""), std::move(*device_id),
                     role.value_or("member"), last_seen_revision, last_sync_at});
}

core::DbResult<bool> vault_has_unsynced_changes(core::Vault& vault) {
  // Two dirty items and one blob pending upload add up to 3, which is reported as true.
  QM_TRY_ASSIGN(core::Statement count,
                vault.db().prepare("SELECT (SELECT COUNT(*) FROM items WHERE dirty = 1) + "
                                   "(SELECT COUNT(*) FROM blobs WHERE state = 'pending_upload')"));
  QM_TRY_ASSIGN(const bool found, count.step());
  if (!found)
    return false;
  QM_TRY_ASSIGN(const std::int64_t waiting, count.integer(0));
  return waiting > 0;
}

}  // namespace qm::app
