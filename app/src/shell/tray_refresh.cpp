/*
 * Collects facts from whichever feeds are registered, turns them into a model and hands it to the
 * attached surface. A missing feed leaves its facts at their defaults, so the tray also works with
 * only some of the features present. Until attach() has stored a surface, refresh() does nothing.
 */
#include "qm/app/shell/tray_refresh.h"

#include <utility>

#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/quota_signals.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/hubs/secret_file_signals.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/hubs/updater_signals.h"

namespace qm::app::shell {

TrayFacts read_tray_facts(const StateRegistry& states, bool unlocked) {
  TrayFacts f;
  f.unlocked = unlocked;
  if (auto* repos = states.find<RepoTrayFeed>()) {
    f.repo_updates = repos->update_count();
    f.repo_busy = repos->is_busy();
  }
  // These feeds are asked only while unlocked; repo and update facts are read in both states.
  if (unlocked) {
    if (auto* secrets = states.find<SecretTrayFeed>())
      f.secrets_pending = secrets->pending_count();
    if (auto* quota = states.find<QuotaTrayFeed>())
      f.quota_low = quota->low_count();
    if (auto* sync = states.find<SyncTrayFeed>())
      f.sync_session = sync->has_session();
    if (auto* groups = states.find<SshKeyGroupFeed>())
      f.key_groups = groups->key_group_menu();
  }
  if (auto* update = states.find<UpdaterTrayFeed>())
    f.update = update->available_version();
  return f;
}

TrayRefresher::TrayRefresher(const StateRegistry& states, std::function<bool()> vault_unlocked)
    : states_(states), vault_unlocked_(std::move(vault_unlocked)) {}

TrayModel TrayRefresher::current_model() const {
  return tray_model(read_tray_facts(states_, vault_unlocked_()));
}

// Stores the pointer without drawing, so a refresh() must follow to fill the surface. The surface
// must outlive any refresh() that has already loaded it; null turns refreshing off.
void TrayRefresher::attach(TraySurface* surface) {
  surface_.store(surface);
}

void TrayRefresher::refresh() {
  // Loaded once, so the null check and the call below see the same pointer even if attach() runs
  // in between.
  TraySurface* surface = surface_.load();
  if (surface == nullptr)
    return;
  surface->show(current_model());
}

}  // namespace qm::app::shell
