// What each tray menu id and a left click on the icon do, with the shell, the feeds and the
// event sink recording.
#include "qm/app/shell/tray_menu_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/hubs/updater_signals.h"

namespace qm::app::shell {
namespace {

// Every action as one word, in the order asked.
struct Log {
  // Every fake in a test writes to the same Log by reference, so the steps show the order of calls
  // across the shell, the events and the feeds, not just within one of them.
  std::vector<std::string> steps;
};

struct FakeShell final : TrayShell {
  explicit FakeShell(Log& log) : log(log) {}
  Log& log;
  // Empty stands for a shell that cannot tell whether the panel shows. show_panel and hide_panel
  // leave this value alone, so a test sets it between clicks.
  std::optional<bool> visible;
  void lock_vault_now() override { log.steps.push_back("lock"); }
  void show_main_window() override { log.steps.push_back("main"); }
  void quit(int code) override { log.steps.push_back("quit " + std::to_string(code)); }
  std::optional<bool> panel_visible() override { return visible; }
  void show_panel() override { log.steps.push_back("show_panel"); }
  void hide_panel() override { log.steps.push_back("hide_panel"); }
};

struct FakeEvents final : EventSink {
  explicit FakeEvents(Log& log) : log(log) {}
  Log& log;
  void emit(std::string_view name, std::string payload,
            std::optional<std::string_view> label) override {
    // The payload is recorded as the raw JSON text, so a string keeps its quotes: page "about"
    // sent to "main" becomes `navigate "about" to main`. An event without a label is recorded as
    // going to "all".
    log.steps.push_back(std::string(name) + " " + payload + " to " +
                        std::string(label.value_or("all")));
  }
};

struct FakeFeeds final : RepoTrayFeed, SyncTrayFeed, UpdaterTrayFeed, SshKeyGroupFeed {
  explicit FakeFeeds(Log& log) : log(log) {}
  Log& log;
  bool blocked = false;
  bool refuse_group = false;
  std::uint64_t update_count() override { return 0; }
  bool is_busy() override { return false; }
  void pull_all_spawn() override { log.steps.push_back("pull_all"); }
  bool has_session() override { return true; }
  void request_sync() override { log.steps.push_back("sync"); }
  std::optional<UpdateOffer> available_version() override { return std::nullopt; }
  bool install_blocked() override { return blocked; }
  void start_install() override { log.steps.push_back("install"); }
  std::optional<KeyGroupMenu> key_group_menu() override { return std::nullopt; }
  Result<void, CmdError> apply_key_group(std::optional<std::string> id) override {
    // The step is recorded before the refusal, so a failed change still shows that it was tried.
    // An empty id is written as "(common)".
    log.steps.push_back("group " + id.value_or("(common)"));
    if (refuse_group)
      return CmdError{ErrorCode::kIo, "disk full"};
    return {};
  }
};

class TrayActionsTest : public ::testing::Test {
 protected:
  TrayActionsTest() {
    // One object implements all four feeds, but it is registered once under each interface type,
    // since the registry is asked by type.
    states.manage<RepoTrayFeed>(feeds);
    states.manage<SyncTrayFeed>(feeds);
    states.manage<UpdaterTrayFeed>(feeds);
    states.manage<SshKeyGroupFeed>(feeds);
  }
  std::vector<std::string> click(std::string_view id) {
    // Clearing first means the returned steps belong to this click alone, which lets one fixture
    // run a whole table of ids.
    log.steps.clear();
    tray_menu_event(shell, states, events, id);
    return log.steps;
  }

  // The log comes first because the fakes below bind references to it while they are constructed.
  Log log;
  FakeShell shell{log};
  FakeEvents events{log};
  FakeFeeds feeds{log};
  StateRegistry states;
};

using Steps = std::vector<std::string>;

TEST_F(TrayActionsTest, EachIdRunsItsAction) {
  // Order within a row matters: "quit" must lock before it quits, and a page's window is shown
  // before the event that navigates it. "sshgrp:" with nothing after the colon selects no group,
  // while "sshgrp" without the colon matches no action, like an unknown or empty id.
  const std::pair<const char*, Steps> kCases[] = {
      {"lock", {"lock"}},
      {"sync", {"sync"}},
      {"quit", {"lock", "quit 0"}},
      {"about", {"main", "navigate \"about\" to main"}},
      {"quota", {"main", "navigate \"quota\" to main"}},
      {"webapps", {"main", "navigate \"webapps\" to main"}},
      {"settings", {"main", "navigate \"settings\" to main"}},
      {"secrets", {"main", "navigate \"repos\" to main"}},
      {"open_main", {"main"}},
      {"add_file", {"main", "files-add null to main"}},
      {"pull_all", {"pull_all"}},
      {"update", {"install"}},
      {"sshgrp:", {"group (common)"}},
      {"sshgrp:0190a1b2-group", {"group 0190a1b2-group"}},
      {"unknown", {}},
      {"", {}},
      {"sshgrp", {}},
  };
  for (const auto& [id, steps] : kCases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(click(id), steps);
  }
}

TEST_F(TrayActionsTest, BlockedUpdateOpensTheAboutPageInstead) {
  feeds.blocked = true;
  EXPECT_EQ(click("update"), (Steps{"main", "navigate \"about\" to main"}));
}

TEST_F(TrayActionsTest, FailedKeyGroupChangeIsOnlyLogged) {
  feeds.refuse_group = true;
  // The attempt is the only step: the error opens no window and sends no event.
  EXPECT_EQ(click("sshgrp:g1"), (Steps{"group g1"}));
}

TEST(TrayActionsWithoutFeedsTest, ActionsOfMissingSubsystemsDoNothing) {
  Log log;
  FakeShell shell{log};
  FakeEvents events{log};
  // The registry stays empty, so these ids find no feed to call and must leave no step behind.
  StateRegistry states;
  for (const char* id : {"sync", "pull_all", "update", "sshgrp:g1"}) {
    SCOPED_TRACE(id);
    tray_menu_event(shell, states, events, id);
    EXPECT_TRUE(log.steps.empty());
  }
}

TEST(TrayIconClickTest, TogglesThePanelAndKeepsTheAnchor) {
  Log log;
  FakeShell shell{log};
  TrayAnchor anchor;
  EXPECT_FALSE(anchor.get());

  // Visibility is still unknown here, which counts as hidden, so the first click shows the panel.
  tray_icon_clicked(shell, anchor, {1500, 1048, 24, 24});
  shell.visible = true;
  tray_icon_clicked(shell, anchor, {1500, 1048, 24, 24});
  shell.visible = std::nullopt;  // the panel cannot tell: show it
  // An icon rectangle without a size still counts as a place, because its position is not (0, 0).
  tray_icon_clicked(shell, anchor, {1400, 1040, 0, 0});
  EXPECT_EQ(log.steps, (Steps{"show_panel", "hide_panel", "show_panel"}));
  ASSERT_TRUE(anchor.get());
  EXPECT_EQ(anchor.get()->x, 1400);
  EXPECT_EQ(anchor.get()->y, 1040);

  // A notification area that does not know where the icon is reports (0, 0).
  tray_icon_clicked(shell, anchor, {0, 0, 0, 0});
  // The earlier anchor (1400, 1040) is dropped rather than kept as a stale place.
  EXPECT_FALSE(anchor.get());
}

}  // namespace
}  // namespace qm::app::shell
