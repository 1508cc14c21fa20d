// app/shell/tray_model.h — the tray's icon choice, tooltip and menu as a pure function of what it
// shows: the lock state, the counts of the hubs, the update offer and the SSH key groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/updater_signals.h"

namespace qm::app::shell {

// The ids a click on the menu reports.
inline constexpr std::string_view kTrayUpdate = "update";
inline constexpr std::string_view kTrayLock = "lock";
inline constexpr std::string_view kTraySync = "sync";
inline constexpr std::string_view kTrayPullAll = "pull_all";
inline constexpr std::string_view kTraySecrets = "secrets";
inline constexpr std::string_view kTrayQuota = "quota";
inline constexpr std::string_view kTrayAddFile = "add_file";
inline constexpr std::string_view kTrayOpenMain = "open_main";
inline constexpr std::string_view kTrayWebApps = "webapps";
inline constexpr std::string_view kTraySettings = "settings";
inline constexpr std::string_view kTrayAbout = "about";
inline constexpr std::string_view kTrayQuit = "quit";
// Key-group items: the prefix, then the group's id (nothing for the common keys only).
inline constexpr std::string_view kTrayKeyGroupPrefix = "sshgrp:";

// The tooltip before the first refresh.
inline constexpr std::string_view kTrayInitialTooltip = "Quivermarsh";

struct TrayEntry {
  enum class Kind : std::uint8_t { kAction, kCheck, kSeparator, kSubmenu };
  Kind kind = Kind::kAction;
  std::string id;  // empty for separators and submenus
  std::string text;
  bool enabled = true;
  bool checked = false;             // check items only
  std::vector<TrayEntry> children;  // submenus only
  friend bool operator==(const TrayEntry&, const TrayEntry&) = default;
};

// Everything the tray shows, read once per refresh.
struct TrayFacts {
  bool unlocked = false;
  std::uint64_t repo_updates = 0;  // read whatever the lock state
  bool repo_busy = false;
  std::uint64_t secrets_pending = 0;  // 0 while locked
  std::uint64_t quota_low = 0;        // 0 while locked
  bool sync_session = false;          // false while locked
  std::optional<UpdateOffer> update = std::nullopt;
  std::optional<KeyGroupMenu> key_groups = std::nullopt;  // none while locked
};

struct TrayModel {
  bool unlocked = false;  // chooses the open orange padlock, else the closed grey one
  std::string tooltip;
  std::vector<TrayEntry> menu;
};

// The menu in display order, the tooltip and the icon choice for the facts.
TrayModel tray_model(const TrayFacts& facts);

// "Quivermarsh · 已锁定", or "Quivermarsh · 已解锁" with the counts that are not zero.
std::string tray_tooltip(const TrayFacts& facts);

// The key-group submenu, or none when there are no groups to choose from.
std::optional<TrayEntry> tray_key_group_submenu(const std::optional<KeyGroupMenu>& menu);

}  // namespace qm::app::shell
