/*
 * Builds the tooltip and the menu from a TrayFacts value alone, without asking any live service.
 * tray_model() lays out the entries in a fixed order and decides from the facts which are present
 * and which are only disabled, while the helpers supply texts and the key group submenu. The ids
 * set here are the ones tray_menu_event() compares against, so the two must change together.
 */
#include "qm/app/shell/tray_model.h"

#include <algorithm>

namespace qm::app::shell {
namespace {

TrayEntry action(std::string_view id, std::string text, bool enabled) {
  return {TrayEntry::Kind::kAction, std::string(id), std::move(text), enabled, false, {}};
}

TrayEntry separator() {
  return {TrayEntry::Kind::kSeparator, {}, {}, true, false, {}};
}

std::string update_text(const UpdateOffer& offer) {
  switch (offer.phase) {
    case UpdateOffer::Phase::kBusy:
      return "正在更新到 v" + offer.version + "…";
    case UpdateOffer::Phase::kInstallable:
      return "更新到 v" + offer.version + " 并重启";
    case UpdateOffer::Phase::kBlocked:
      return "新版本 v" + offer.version + "…";
  }
  // Reached only with a value outside the enum, since each case returns.
  return {};
}

std::string pull_all_text(std::uint64_t updates) {
  // With 3 updates the label reads 全部 Pull（3 个有更新）; with 0 the bracket is dropped.
  if (updates == 0)
    return "全部 Pull";
  return "全部 Pull（" + std::to_string(updates) + " 个有更新）";
}

}  // namespace

std::string tray_tooltip(const TrayFacts& facts) {
  // Returns before the counts are looked at, because read_tray_facts() fills in repo_updates even
  // while locked.
  if (!facts.unlocked)
    return "Quivermarsh · 已锁定";
  std::string text = "Quivermarsh · 已解锁";
  // A zero count adds nothing: 2 repo updates, 0 pending secrets and 1 low quota give the base
  // text plus two parts.
  if (facts.repo_updates > 0)
    text += " · " + std::to_string(facts.repo_updates) + " 个仓库有更新";
  if (facts.secrets_pending > 0)
    text += " · " + std::to_string(facts.secrets_pending) + " 个密档待处理";
  if (facts.quota_low > 0)
    text += " · " + std::to_string(facts.quota_low) + " 个订阅余量不足";
  return text;
}

std::optional<TrayEntry> tray_key_group_submenu(const std::optional<KeyGroupMenu>& menu) {
  // With no groups there is nothing to choose between, so the submenu is left out rather than
  // shown with a single entry.
  if (!menu || menu->groups.empty())
    return std::nullopt;
  // A selection that names no listed group (it was deleted) counts as none.
  const auto chosen = std::find_if(menu->groups.begin(), menu->groups.end(),
                                   [&](const KeyGroupChoice& g) { return g.id == menu->selected; });
  const bool none_chosen = chosen == menu->groups.end();
  TrayEntry sub{TrayEntry::Kind::kSubmenu, {}, "私钥组：", true, false, {}};
  sub.text += none_chosen ? std::string("只用公用") : chosen->name;
  // The bare prefix is the id for no group; choose_key_group() reads the empty rest as nullopt.
  sub.children.push_back({TrayEntry::Kind::kCheck,
                          std::string(kTrayKeyGroupPrefix),
                          "只用公用",
                          true,
                          none_chosen,
                          {}});
  // When none_chosen is true, chosen is the end iterator, so that flag has to be tested before
  // chosen->id is read.
  for (const auto& g : menu->groups)
    sub.children.push_back({TrayEntry::Kind::kCheck,
                            std::string(kTrayKeyGroupPrefix) + g.id,
                            g.name,
                            true,
                            !none_chosen && g.id == chosen->id,
                            {}});
  return sub;
}

TrayModel tray_model(const TrayFacts& f) {
  TrayModel model{f.unlocked, tray_tooltip(f), {}};
  auto& m = model.menu;
  // An update that is under way keeps its entry but disabled, so the menu cannot start it again.
  if (f.update) {
    m.push_back(
        action(kTrayUpdate, update_text(*f.update), f.update->phase != UpdateOffer::Phase::kBusy));
    m.push_back(separator());
  }
  // Lock, sync, pull and add file stay in place and are disabled when they cannot be used, whereas
  // the pending, quota and key group entries disappear.
  m.push_back(action(kTrayLock, "锁定", f.unlocked));
  m.push_back(action(kTraySync, "立即同步", f.unlocked && f.sync_session));
  m.push_back(action(kTrayPullAll, pull_all_text(f.repo_updates), f.unlocked && !f.repo_busy));
  if (f.unlocked && f.secrets_pending > 0)
    m.push_back(action(kTraySecrets, std::to_string(f.secrets_pending) + " 个密档待处理…", true));
  if (f.unlocked && f.quota_low > 0)
    m.push_back(action(kTrayQuota, std::to_string(f.quota_low) + " 个订阅余量不足…", true));
  if (f.unlocked)
    if (auto sub = tray_key_group_submenu(f.key_groups))
      m.push_back(std::move(*sub));
  m.push_back(action(kTrayAddFile, "添加文件…", f.unlocked));
  m.push_back(separator());
  m.push_back(action(kTrayOpenMain, "打开主窗口", true));
  m.push_back(action(kTrayWebApps, "Web Apps…", true));
  m.push_back(action(kTraySettings, "设置", true));
  m.push_back(action(kTrayAbout, "关于 Quivermarsh", true));
  m.push_back(separator());
  m.push_back(action(kTrayQuit, "退出", true));
  return model;
}

}  // namespace qm::app::shell
