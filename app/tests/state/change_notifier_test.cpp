/*
 * Pins what goes out when the vault or its items change and when the vault is locked: which events
 * the sink gets and which hub calls follow. Bench joins a real AppState to a recording sink and
 * recording hubs; a test triggers the notifier, then takes both recordings and compares them with
 * a table row. Hubs are found through the registry, so they must be registered before the trigger.
 * Events and hub calls are recorded apart, so the tables fix the order within each list, not
 * between the two.
 */
#include "qm/app/state/change_notifier.h"

#include <gtest/gtest.h>

#include "qm/app/hubs/quota_signals.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/temp_dir.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

enum class Slot { kEmpty, kLocked, kUnlocked };

// Opens a copy of the shared prepared vault, so a test cannot change the original. A vault just
// opened is locked; kUnlocked then unlocks it with the prepared key, cloned so that the original
// stays usable for later rows. copy_file throws when the target exists, so each call that wants a
// vault needs a fresh folder.
std::optional<core::Vault> vault_in(Slot slot, const std::filesystem::path& dir) {
  if (slot == Slot::kEmpty)
    return std::nullopt;
  const testbed::PreparedVault& prepared = testbed::prepared_vault();
  std::filesystem::copy_file(prepared.dir.path() / kVaultFileName, dir / kVaultFileName);
  auto vault = core::vault_open(dir / kVaultFileName);
  EXPECT_TRUE(vault.ok());
  if (slot == Slot::kUnlocked) {
    EXPECT_TRUE(core::vault_unlock_with_key(*vault, prepared.vault_key.clone()).ok());
  }
  return std::move(vault).value();
}

// Also checks that each event has the payload "null" and no label, so the tables need to list
// names only.
std::vector<std::string> names_of(std::vector<RecordedEvent> events) {
  std::vector<std::string> names;
  for (auto& e : events) {
    EXPECT_EQ(e.payload_json, "null");
    EXPECT_FALSE(e.label.has_value());
    names.push_back(std::move(e.name));
  }
  return names;
}

// Members are built in declaration order and destroyed in reverse, so notifier stays last: it is
// built on state, events and states. The hubs are registered after it is built, so it must look
// them up when it announces, not earlier.
struct Bench {
  Bench(Slot slot, const std::filesystem::path& dir)
      : state(dir, vault_in(slot, dir), settings_default()), notifier(state, events, states) {
    signals.register_all(states);
  }
  AppState state;
  RecordingEventSink events;
  StateRegistry states;
  RecordingSignals signals;
  ChangeNotifier notifier;
};

TEST(ChangeNotifierTest, EachAnnouncementReachesTheHubsInOrder) {
  using V = std::vector<std::string>;
  // A vault change gives a locked and a missing vault the same calls. An item change sends no lock
  // state to the agent and wakes file transfers even when locked; there only the quota calls
  // depend on the slot.
  const struct {
    const char* name;
    VaultChange change;
    Slot slot;
    V events;
    V calls;
  } kCases[] = {
      {"vault_changed_unlocked", VaultChange::kVault, Slot::kUnlocked,
       V{"vault-changed", "agent-changed"},
       V{"tray_refresh", "sync_now", "repo_wake_fetch", "secrets_wake", "files_wake_transfer",
         "agent_set_locked(unlocked)", "agent_schedule_cache_save", "ssh_files_wake",
         "quota_wake"}},
      {"vault_changed_locked", VaultChange::kVault, Slot::kLocked,
       V{"vault-changed", "agent-changed"},
       V{"tray_refresh", "sync_now", "repo_wake_fetch", "secrets_wake", "files_on_lock",
         "agent_set_locked(locked)", "agent_schedule_cache_save", "ssh_files_wake", "quota_reset",
         "quota_tray_sync"}},
      {"vault_changed_no_vault", VaultChange::kVault, Slot::kEmpty,
       V{"vault-changed", "agent-changed"},
       V{"tray_refresh", "sync_now", "repo_wake_fetch", "secrets_wake", "files_on_lock",
         "agent_set_locked(locked)", "agent_schedule_cache_save", "ssh_files_wake", "quota_reset",
         "quota_tray_sync"}},
      {"items_changed_unlocked", VaultChange::kItems, Slot::kUnlocked,
       V{"items-changed", "agent-changed"},
       V{"tray_refresh", "sync_local_change", "secrets_wake", "files_wake_transfer",
         "agent_schedule_cache_save", "ssh_files_wake", "quota_wake"}},
      {"items_changed_locked", VaultChange::kItems, Slot::kLocked,
       V{"items-changed", "agent-changed"},
       V{"tray_refresh", "sync_local_change", "secrets_wake", "files_wake_transfer",
         "agent_schedule_cache_save", "ssh_files_wake", "quota_reset", "quota_tray_sync"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Bench bench(c.slot, dir.path());
    bench.notifier.notify_changed(c.change);
    EXPECT_EQ(names_of(bench.events.take()), c.events);
    EXPECT_EQ(bench.signals.take(), c.calls);
  }
}

TEST(ChangeNotifierTest, WithoutRegisteredHubsOnlyTheEventGoesOut) {
  test::TempDir dir;
  AppState state(dir.path(), std::nullopt, settings_default());
  RecordingEventSink events;
  StateRegistry none;
  ChangeNotifier notifier(state, events, none);
  notifier.notify_changed(VaultChange::kItems);
  EXPECT_EQ(names_of(events.take()), std::vector<std::string>{"items-changed"});
}

TEST(ChangeNotifierTest, OnlyTheRegisteredHubsAreTold) {
  // Both hubs write to one list, so their order relative to each other shows. Quota is registered
  // first yet called last: the notifier sets the order, not the registration.
  struct Tray final : TraySignals {
    void refresh() override { calls.push_back("tray_refresh"); }
    std::vector<std::string> calls;
  } tray;
  struct Quota final : QuotaSignals {
    explicit Quota(std::vector<std::string>& c) : calls(c) {}
    void wake() override { calls.push_back("quota_wake"); }
    void reset() override { calls.push_back("quota_reset"); }
    void tray_sync() override { calls.push_back("quota_tray_sync"); }
    std::vector<std::string>& calls;
  } quota(tray.calls);
  test::TempDir dir;
  AppState state(dir.path(), vault_in(Slot::kLocked, dir.path()), settings_default());
  RecordingEventSink events;
  StateRegistry states;
  states.manage<QuotaSignals>(quota);
  states.manage<TraySignals>(tray);
  ChangeNotifier notifier(state, events, states);
  notifier.notify_changed(VaultChange::kVault);
  // Without an agent no "agent-changed" goes out.
  EXPECT_EQ(names_of(events.take()), std::vector<std::string>{"vault-changed"});
  EXPECT_EQ(tray.calls,
            (std::vector<std::string>{"tray_refresh", "quota_reset", "quota_tray_sync"}));
}

TEST(LockVaultNowTest, LocksOnceAndAnnouncesUnlessAlreadyLocked) {
  using V = std::vector<std::string>;
  // Hiding the web app comes first; the rest is the list a locked vault gets from a vault change.
  const V lock_calls{"webapp_hide",
                     "tray_refresh",
                     "sync_now",
                     "repo_wake_fetch",
                     "secrets_wake",
                     "files_on_lock",
                     "agent_set_locked(locked)",
                     "agent_schedule_cache_save",
                     "ssh_files_wake",
                     "quota_reset",
                     "quota_tray_sync"};
  // A missing vault is announced as if it had just been locked, while one already locked stays
  // silent.
  const struct {
    const char* name;
    Slot slot;
    V events;
    V calls;
  } kCases[] = {
      {"unlocked_vault", Slot::kUnlocked, V{"vault-changed", "agent-changed"}, lock_calls},
      {"no_vault", Slot::kEmpty, V{"vault-changed", "agent-changed"}, lock_calls},
      {"already_locked", Slot::kLocked, V{}, V{}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Bench bench(c.slot, dir.path());
    bench.notifier.lock_vault_now();
    EXPECT_EQ(names_of(bench.events.take()), c.events);
    EXPECT_EQ(bench.signals.take(), c.calls);
    // Read through the slot, which also works when it holds no vault; with_vault would answer an
    // error.
    const bool unlocked = bench.state.with_vault_slot(
        [](std::optional<core::Vault>& slot) { return slot && slot->is_unlocked(); });
    EXPECT_FALSE(unlocked);
  }
}

}  // namespace
}  // namespace qm::app
