#include "qm/app/state/change_notifier.h"

#include "qm/app/events/events.h"
#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/file_signals.h"
#include "qm/app/hubs/quota_signals.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/hubs/secret_file_signals.h"
#include "qm/app/hubs/ssh_file_signals.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/hubs/webapp_window_signals.h"
#include "qm/core/vault/vault_lifecycle.h"

namespace qm::app {

bool ChangeNotifier::vault_unlocked() {
  return state_.with_vault_slot(
      [](std::optional<core::Vault>& slot) { return slot && slot->is_unlocked(); });
}

void ChangeNotifier::notify_changed(VaultChange change) {
  const bool vault_change = change == VaultChange::kVault;
  emit_change(events_, vault_change ? ChangeEvent::kVaultChanged : ChangeEvent::kItemsChanged);

  if (auto* tray = hubs_.find<TraySignals>())
    tray->refresh();
  if (auto* sync = hubs_.find<SyncSignals>())
    vault_change ? sync->sync_now() : sync->local_change();
  if (auto* repos = hubs_.find<RepoSignals>(); repos && vault_change)
    repos->wake_fetch();
  if (auto* secrets = hubs_.find<SecretFileSignals>())
    secrets->wake();
  if (auto* files = hubs_.find<FileSignals>()) {
    if (vault_change && !vault_unlocked())
      files->on_lock();
    else
      files->wake_transfer();
  }
  if (auto* agent = hubs_.find<AgentSignals>()) {
    if (vault_change)
      agent->set_locked(vault_unlocked());
    agent->schedule_cache_save();
    emit_change(events_, ChangeEvent::kAgentChanged);
  }
  if (auto* key_files = hubs_.find<SshFileSignals>())
    key_files->wake();
  if (auto* quota = hubs_.find<QuotaSignals>()) {
    if (vault_unlocked()) {
      quota->wake();
    } else {
      quota->reset();
      quota->tray_sync();
    }
  }
}

void ChangeNotifier::lock_vault_now() {
  const bool already_locked = state_.with_vault_slot([](std::optional<core::Vault>& slot) {
    if (!slot)
      return false;
    if (!slot->is_unlocked())
      return true;
    core::vault_lock(*slot);
    return false;
  });
  if (already_locked)
    return;
  if (auto* webapp = hubs_.find<WebappWindowSignals>())
    webapp->hide();
  notify_changed(VaultChange::kVault);
}

}  // namespace qm::app
