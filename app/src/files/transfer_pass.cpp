#include "qm/app/files/transfer_pass.h"

#include "qm/app/events/events.h"
#include "qm/app/files/cache_commands.h"
#include "qm/core/vault/file_rows.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {

void FilesTransferPass::run() {
  const bool unlocked = state_.with_vault_slot(
      [](std::optional<core::Vault>& vault) { return vault && vault->is_unlocked(); });
  if (!unlocked)
    return;
  refresh_pending();
  auto sync = state_.with_vault([](core::Vault& vault) { return core::vault_sync_state(vault); });
  if (!sync.ok() || !sync.value()) {
    emit_record(events_, RecordEvent::kFilesTransfer, hub_.clear_error());
    return;
  }
  file_cache_enforce(state_, hub_, log_);
}

void FilesTransferPass::refresh_pending() {
  auto pending = state_.with_vault([](core::Vault& vault) { return core::blobs_in_state(vault); });
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  if (pending.ok()) {
    const std::string* previous = nullptr;
    for (const core::PendingBlob& blob : pending.value()) {
      if (!previous || *previous != blob.file_item_id)
        ++files;
      previous = &blob.file_item_id;
      bytes += blob.size;
    }
  }
  emit_record(events_, RecordEvent::kFilesTransfer, hub_.set_pending(files, bytes));
}

}  // namespace qm::app
