// core/sync/vault_bookkeeping.h — the sync pass's bookkeeping on the real vault: each step takes
// the vault mutex, runs one vault operation and releases the mutex before the pass talks to the
// server again.
#pragma once

#include "qm/core/sync/sync_pass.h"
#include "qm/core/sync/vault_ref.h"

namespace qm::core::sync {

// Every step fails with Vault(NotCreated) while no vault is open, and carries the vault's own
// error otherwise (Locked for the steps that need the Vault Key).
class VaultBookkeeping final : public SyncBookkeeping {
 public:
  explicit VaultBookkeeping(VaultRef vault) : vault_(vault) {}

  SyncResult<std::vector<SyncItem>> collect_dirty(std::size_t limit) override;
  SyncResult<bool> has_dirty() override;
  SyncResult<PushApplied> apply_push_results(std::span<const SyncItem> batch,
                                             std::span<const PushResult> results) override;
  SyncResult<std::int64_t> last_seen_revision() override;
  SyncResult<PullApplied> apply_pulled(std::span<const SyncItem> items,
                                       std::int64_t revision) override;
  SyncResult<void> save_last_sync_at() override;

 private:
  VaultRef vault_;
};

// Records the time of a sync pass in the account row ("UPDATE account SET last_sync_at = ?1")
// under the mutex. Fails with Vault(NotCreated) or Vault(Database).
SyncResult<void> save_last_sync_at(VaultRef vault);

}  // namespace qm::core::sync
