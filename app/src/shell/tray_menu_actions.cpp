/*
 * Turns tray menu ids and icon clicks into calls on the shell, on feeds looked up in the registry
 * and on the event sink. A menu entry whose feed is not registered does nothing, and neither does
 * an unknown id. Most ids are fixed and compared whole; a key group id carries data, namely the
 * group behind its prefix.
 */
#include "qm/app/shell/tray_menu_actions.h"

#include <string>

#include "qm/app/events/events.h"
#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/hubs/updater_signals.h"
#include "qm/app/shell/tray_model.h"
#include "qm/framework/logging.h"

namespace qm::app::shell {
namespace {

void open_page(TrayShell& shell, EventSink& events, NavigatePage page) {
  shell.show_main_window();
  emit_navigate(events, page);
}

void choose_key_group(const StateRegistry& states, std::string_view id) {
  auto* feed = states.find<SshKeyGroupFeed>();
  if (feed == nullptr)
    return;
  // The caller has checked the prefix; with a shorter id substr would throw. The prefix alone
  // leaves an empty rest and selects no group, while the prefix followed by g7 selects g7.
  const std::string_view group = id.substr(kTrayKeyGroupPrefix.size());
  auto applied =
      feed->apply_key_group(group.empty() ? std::nullopt : std::optional<std::string>(group));
  if (!applied.ok())
    framework::log_warn(kTrayLogTarget, "切换私钥组失败：" + applied.error().message);
}

void update_clicked(TrayShell& shell, const StateRegistry& states, EventSink& events) {
  auto* feed = states.find<UpdaterTrayFeed>();
  if (feed == nullptr)
    return;
  // Asked at click time, because the menu may have been built before the state changed. A blocked
  // install opens the about page instead.
  if (!feed->install_blocked())
    feed->start_install();
  else
    open_page(shell, events, NavigatePage::kAbout);
}

}  // namespace

void tray_menu_event(TrayShell& shell, const StateRegistry& states, EventSink& events,
                     std::string_view id) {
  if (id == kTrayLock) {
    shell.lock_vault_now();
  } else if (id == kTraySync) {
    if (auto* sync = states.find<SyncTrayFeed>())
      sync->request_sync();
  } else if (id == kTrayQuit) {
    // The lock request comes before the quit, so it does not depend on what the shell does while
    // shutting down.
    shell.lock_vault_now();
    shell.quit(0);
  } else if (id == kTrayAbout) {
    open_page(shell, events, NavigatePage::kAbout);
  } else if (id == kTrayQuota) {
    open_page(shell, events, NavigatePage::kQuota);
  } else if (id == kTrayWebApps) {
    open_page(shell, events, NavigatePage::kWebApps);
  } else if (id == kTraySettings) {
    open_page(shell, events, NavigatePage::kSettings);
  } else if (id == kTraySecrets) {
    open_page(shell, events, NavigatePage::kRepos);
  } else if (id == kTrayOpenMain) {
    shell.show_main_window();
  } else if (id == kTrayAddFile) {
    shell.show_main_window();
    emit_files_add(events);
  } else if (id == kTrayPullAll) {
    if (auto* repos = states.find<RepoTrayFeed>())
      repos->pull_all_spawn();
  } else if (id == kTrayUpdate) {
    update_clicked(shell, states, events);
  } else if (id.starts_with(kTrayKeyGroupPrefix)) {
    choose_key_group(states, id);
  }
}

void tray_icon_clicked(TrayShell& shell, TrayAnchor& anchor, const Rect& icon) {
  // Stored before the panel is touched, so get() already returns the clicked icon's rectangle
  // while show_panel() runs.
  anchor.store(icon);
  // If the visibility cannot be told, the panel counts as hidden and the click shows it.
  if (shell.panel_visible().value_or(false))
    shell.hide_panel();
  else
    shell.show_panel();
}

}  // namespace qm::app::shell
