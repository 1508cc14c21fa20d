/*
 * Announces vault changes, first as an event and then to each registered hub in a fixed order, and
 * locks the vault on demand. Locking comes first, then the clipboard and web-app window are dealt
 * with, and the announcement goes last, so hubs see the locked state.
 */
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
#include "qm/platform/secret_clipboard.h"

namespace qm::app {

bool ChangeNotifier::vault_unlocked() {
  return state_.with_vault_slot(
      [](std::optional<core::Vault>& slot) { return slot && slot->is_unlocked(); });
}

namespace {

template <class... Hubs>
struct HubOrder {};

// The hubs an announcement reaches, in the order it reaches them.
using ChangeOrder = HubOrder<TraySignals, SyncSignals, RepoSignals, SecretFileSignals, FileSignals,
                             AgentSignals, SshFileSignals, QuotaSignals>;

// The fold over the comma operator runs left to right, which makes the order of ChangeOrder the
// order of the calls. A hub that is not registered is found as null and skipped.
template <class... Hubs>
void tell_hubs(HubOrder<Hubs...>, const StateRegistry& registry, ChangeFacts& facts) {
  const auto tell = [&]<class Hub>(Hub* hub) {
    if (hub != nullptr)
      on_vault_change(*hub, facts);
  };
  (tell(registry.find<Hubs>()), ...);
}

}  // namespace

void ChangeNotifier::notify_changed(VaultChange change) {
  emit_change(events_, change == VaultChange::kVault ? ChangeEvent::kVaultChanged
                                                     : ChangeEvent::kItemsChanged);
  // The facts get a callable rather than a value, so the unlocked state is looked up when it is
  // asked for.
  ChangeFacts facts(change, events_, [this] { return vault_unlocked(); });
  tell_hubs(ChangeOrder{}, states_, facts);
}

void ChangeNotifier::lock_vault_now() {
  // Only a vault that was locked before the call yields true and ends the function early. An empty
  // slot yields false, so the clean-up and the announcement still run without a vault.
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
  // A secret copied from the vault does not stay on the clipboard once the vault is locked.
  if (auto* clipboard = states_.find<platform::SecretClipboard>())
    clipboard->clear_on_lock();
  if (auto* webapp = states_.find<WebAppWindowSignals>())
    webapp->hide();
  notify_changed(VaultChange::kVault);
}

}  // namespace qm::app
