// The tray's model per state: icon choice, tooltip, and each menu item's text, presence and
// enabled flag, over the facts the hubs report.
#include "qm/app/shell/tray_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm/app/command/state_registry.h"
#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/quota_signals.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/hubs/secret_file_signals.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/shell/tray_refresh.h"

namespace qm::app::shell {
namespace {

// The menu flattened to one line per item: "id|text|enabled" ("-" for separators, "[" and
// "]" around a submenu's items, "*" marking checked items).
std::vector<std::string> lines(const std::vector<TrayEntry>& menu) {
  std::vector<std::string> out;
  for (const auto& e : menu) {
    switch (e.kind) {
      case TrayEntry::Kind::kSeparator:
        out.push_back("-");
        break;
      case TrayEntry::Kind::kSubmenu:
        out.push_back("[" + e.text);
        for (const auto& line : lines(e.children))
          out.push_back("  " + line);
        out.push_back("]");
        break;
      default:
        out.push_back(e.id + "|" + e.text + (e.enabled ? "" : "|off") + (e.checked ? "|*" : ""));
    }
  }
  return out;
}

const std::vector<std::string> kTail = {"add_file|添加文件…",
                                        "-",
                                        "open_main|打开主窗口",
                                        "webapps|Web Apps…",
                                        "settings|设置",
                                        "about|关于 Quivermarsh",
                                        "-",
                                        "quit|退出"};

std::vector<std::string> with_tail(std::vector<std::string> head, bool unlocked) {
  for (auto line : kTail) {
    if (!unlocked && line == "add_file|添加文件…")
      line += "|off";
    head.push_back(line);
  }
  return head;
}

struct ModelCase {
  const char* name;
  TrayFacts facts;
  std::string tooltip;
  std::vector<std::string> menu;
};

TEST(TrayModelTest, MenuAndTooltipPerState) {
  const KeyGroupMenu groups{{{"g1", "工作"}, {"g2", "个人"}}, "g2"};
  const ModelCase kCases[] = {
      {"locked, hubs with counts",
       {.unlocked = false, .repo_updates = 2, .repo_busy = false},
       "Quivermarsh · 已锁定",
       with_tail({"lock|锁定|off", "sync|立即同步|off", "pull_all|全部 Pull（2 个有更新）|off"},
                 false)},
      {"locked, update known",
       {.unlocked = false, .update = UpdateOffer{UpdateOffer::Phase::kInstallable, "1.4.0"}},
       "Quivermarsh · 已锁定",
       with_tail({"update|更新到 v1.4.0 并重启", "-", "lock|锁定|off", "sync|立即同步|off",
                  "pull_all|全部 Pull|off"},
                 false)},
      {"unlocked, nothing to report",
       {.unlocked = true},
       "Quivermarsh · 已解锁",
       with_tail({"lock|锁定", "sync|立即同步|off", "pull_all|全部 Pull"}, true)},
      {"unlocked, repositories and quota",
       {.unlocked = true, .repo_updates = 2, .quota_low = 1, .sync_session = true},
       "Quivermarsh · 已解锁 · 2 个仓库有更新 · 1 个订阅余量不足",
       with_tail({"lock|锁定", "sync|立即同步", "pull_all|全部 Pull（2 个有更新）",
                  "quota|1 个订阅余量不足…"},
                 true)},
      {"unlocked, secret files only",
       {.unlocked = true, .secrets_pending = 3},
       "Quivermarsh · 已解锁 · 3 个密档待处理",
       with_tail(
           {"lock|锁定", "sync|立即同步|off", "pull_all|全部 Pull", "secrets|3 个密档待处理…"},
           true)},
      {"unlocked, batch running",
       {.unlocked = true, .repo_updates = 12, .repo_busy = true},
       "Quivermarsh · 已解锁 · 12 个仓库有更新",
       with_tail({"lock|锁定", "sync|立即同步|off", "pull_all|全部 Pull（12 个有更新）|off"},
                 true)},
      {"unlocked, update downloading",
       {.unlocked = true, .update = UpdateOffer{UpdateOffer::Phase::kBusy, "2.0.1"}},
       "Quivermarsh · 已解锁",
       with_tail({"update|正在更新到 v2.0.1…|off", "-", "lock|锁定", "sync|立即同步|off",
                  "pull_all|全部 Pull"},
                 true)},
      {"unlocked, update blocked",
       {.unlocked = true, .update = UpdateOffer{UpdateOffer::Phase::kBlocked, "2.0.1"}},
       "Quivermarsh · 已解锁",
       with_tail(
           {"update|新版本 v2.0.1…", "-", "lock|锁定", "sync|立即同步|off", "pull_all|全部 Pull"},
           true)},
      {"unlocked, key group chosen",
       {.unlocked = true, .key_groups = groups},
       "Quivermarsh · 已解锁",
       with_tail({"lock|锁定", "sync|立即同步|off", "pull_all|全部 Pull", "[私钥组：个人",
                  "  sshgrp:|只用公用", "  sshgrp:g1|工作", "  sshgrp:g2|个人|*", "]"},
                 true)},
      {"unlocked, chosen key group deleted",
       {.unlocked = true, .key_groups = KeyGroupMenu{{{"g1", "工作"}}, "gone"}},
       "Quivermarsh · 已解锁",
       with_tail({"lock|锁定", "sync|立即同步|off", "pull_all|全部 Pull", "[私钥组：只用公用",
                  "  sshgrp:|只用公用|*", "  sshgrp:g1|工作", "]"},
                 true)},
      {"unlocked, no key group exists",
       {.unlocked = true, .key_groups = KeyGroupMenu{{}, std::nullopt}},
       "Quivermarsh · 已解锁",
       with_tail({"lock|锁定", "sync|立即同步|off", "pull_all|全部 Pull"}, true)},
      {"locked, groups and counts ignored",
       {.unlocked = false, .secrets_pending = 4, .quota_low = 2, .key_groups = groups},
       "Quivermarsh · 已锁定",
       with_tail({"lock|锁定|off", "sync|立即同步|off", "pull_all|全部 Pull|off"}, false)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const TrayModel model = tray_model(c.facts);
    EXPECT_EQ(model.unlocked, c.facts.unlocked);
    EXPECT_EQ(model.tooltip, c.tooltip);
    EXPECT_EQ(lines(model.menu), c.menu);
  }
}

// Feeds that count how often they are asked.
struct Feeds final : RepoTrayFeed, SecretTrayFeed, QuotaTrayFeed, SyncTrayFeed, SshKeyGroupFeed {
  int asked = 0;
  std::uint64_t update_count() override { return ++asked, 5; }
  bool is_busy() override { return ++asked, false; }
  void pull_all_spawn() override {}
  std::uint64_t pending_count() override { return ++asked, 1; }
  std::uint64_t low_count() override { return ++asked, 2; }
  bool has_session() override { return ++asked, true; }
  void request_sync() override {}
  std::optional<KeyGroupMenu> key_group_menu() override {
    return ++asked, KeyGroupMenu{{{"g", "组"}}, std::nullopt};
  }
  Result<void, CmdError> apply_key_group(std::optional<std::string>) override { return {}; }
};

TEST(TrayFactsTest, UnregisteredFeedsCountAsNothing) {
  StateRegistry states;
  for (bool unlocked : {false, true}) {
    const TrayFacts f = read_tray_facts(states, unlocked);
    EXPECT_EQ(f.unlocked, unlocked);
    EXPECT_EQ(f.repo_updates, 0u);
    EXPECT_FALSE(f.repo_busy);
    EXPECT_EQ(f.secrets_pending, 0u);
    EXPECT_EQ(f.quota_low, 0u);
    EXPECT_FALSE(f.sync_session);
    EXPECT_FALSE(f.update);
    EXPECT_FALSE(f.key_groups);
  }
}

TEST(TrayFactsTest, LockedTrayReadsOnlyTheRepositoryHub) {
  StateRegistry states;
  Feeds feeds;
  states.manage<RepoTrayFeed>(feeds);
  states.manage<SecretTrayFeed>(feeds);
  states.manage<QuotaTrayFeed>(feeds);
  states.manage<SyncTrayFeed>(feeds);
  states.manage<SshKeyGroupFeed>(feeds);

  const TrayFacts locked = read_tray_facts(states, false);
  EXPECT_EQ(feeds.asked, 2);
  EXPECT_EQ(locked.repo_updates, 5u);
  EXPECT_EQ(locked.secrets_pending, 0u);
  EXPECT_FALSE(locked.key_groups);

  const TrayFacts unlocked = read_tray_facts(states, true);
  EXPECT_EQ(unlocked.secrets_pending, 1u);
  EXPECT_EQ(unlocked.quota_low, 2u);
  EXPECT_TRUE(unlocked.sync_session);
  ASSERT_TRUE(unlocked.key_groups);
  EXPECT_EQ(unlocked.key_groups->groups.size(), 1u);
}

struct RecordingSurface final : TraySurface {
  std::vector<TrayModel> shown;
  void show(const TrayModel& model) override { shown.push_back(model); }
};

TEST(TrayRefresherTest, RefreshBeforeTheIconExistsDoesNothing) {
  StateRegistry states;
  bool unlocked = false;
  TrayRefresher refresher(states, [&] { return unlocked; });
  refresher.refresh();
  RecordingSurface surface;
  refresher.attach(&surface);
  refresher.refresh();
  unlocked = true;
  refresher.refresh();
  ASSERT_EQ(surface.shown.size(), 2u);
  EXPECT_EQ(surface.shown[0].tooltip, "Quivermarsh · 已锁定");
  EXPECT_EQ(surface.shown[1].tooltip, "Quivermarsh · 已解锁");
  EXPECT_TRUE(surface.shown[1].unlocked);
}

}  // namespace
}  // namespace qm::app::shell
