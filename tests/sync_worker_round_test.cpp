// The sync worker's rounds on devices of one account on the test server: the status the user
// sees after each kind of round, the events and wake-ups that follow, and a new device's vault
// filled by its first round.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../app/tests/support/recording_log.h"
#include "account_server.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/sync/device_info.h"
#include "qm/app/sync/realtime_channel.h"
#include "qm/app/sync/sync_hub.h"
#include "qm/app/sync/sync_loop.h"
#include "qm/app/sync/sync_round.h"
#include "qm/app/sync/sync_session.h"
#include "qm/app/sync/sync_subsystem.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/util/clock.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_sync.h"
#include "qm/platform/keystore.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "qm/testing/wait_until.h"
#include "test_account.h"

namespace qm::app {
namespace {

namespace sync = core::sync;
using core::ItemType;
using test::kEmail;
using test::kPassword;

constexpr std::int64_t kNow = 1'765'000'000'000;

// One device as the sync worker sees it: the shared state over its own data folder, a credential
// store, the windows' events, the hubs as recorders and a state whose clock reads kNow.
class RoundDevice {
 public:
  RoundDevice() : keystore_(store_), state_(dir_.path(), std::nullopt, settings_default(), clock_) {
    signals_.register_all(hubs_);
  }

  // A vault of its own, unlocked, registered as a new account on the server.
  void create_and_register(const std::string& server_url) {
    auto created = core::vault_create(dir_.path() / kVaultFileName, std::nullopt, kPassword,
                                      test::kCheapKdf, false);
    ASSERT_TRUE(created.ok()) << created.error().message();
    secret_key_.emplace(std::move(created->secret_key));
    state_.install_vault(std::move(created->vault));
    auto client = sync::SyncClient::make(server_url);
    ASSERT_TRUE(client.ok());
    auto session = sync::register_account(*client, state_.sync_vault_ref(), kEmail, kPassword,
                                          *secret_key_, std::nullopt, this_device_info());
    ASSERT_TRUE(session.ok()) << session.error().message();
    keep_token(session->token.view());
  }
  // The account's vault made here by logging in, as a new device does; no item is pulled yet.
  void log_in(const std::string& server_url, const core::SecretKey& key) {
    auto client = sync::SyncClient::make(server_url);
    ASSERT_TRUE(client.ok());
    auto login = sync::login_account(*client, dir_.path() / kVaultFileName, kEmail, kPassword, key,
                                     this_device_info());
    ASSERT_TRUE(login.ok()) << login.error().message();
    auto [vault, session] = std::move(login).value();
    state_.install_vault(std::move(vault));
    keep_token(session.token.view());
  }
  void keep_token(std::string_view token) {
    ASSERT_TRUE(keystore_
                    .set(account_id(), platform::keystore_entries::kDeviceToken,
                         {reinterpret_cast<const std::uint8_t*>(token.data()), token.size()})
                    .ok());
  }

  // One round; the wait it answers before the next.
  std::chrono::milliseconds round() { return sync_round(deps(), status_); }
  SyncRoundDeps deps() { return {state_, keystore_, events_, hubs_, log_}; }

  std::string account_id() {
    return state_.with_vault_slot([](std::optional<core::Vault>& v) { return v->account().id; });
  }
  template <class Op>
  auto on_vault(Op&& op) {
    return state_.with_vault_slot([&](std::optional<core::Vault>& v) { return op(*v); });
  }
  std::string add_note(const std::string& title) {
    return on_vault([&](core::Vault& v) {
      return core::vault_create_item(v, ItemType::kNote, {{"title", title}})->id;
    });
  }
  // Notes made in one transaction, as an import makes them; every one waits for push.
  void add_notes(int count) {
    const bool made = on_vault([&](core::Vault& v) {
      return core::run_in_transaction(
                 v.db(),
                 [&]() -> core::DbResult<void> {
                   for (int i = 0; i < count; ++i)
                     QM_TRY(core::vault_create_item(v, ItemType::kNote,
                                                    {{"title", "note " + std::to_string(i)}}));
                   return {};
                 })
          .ok();
    });
    ASSERT_TRUE(made);
  }
  std::vector<std::string> note_titles() {
    return on_vault([](core::Vault& v) {
      std::vector<std::string> titles;
      // Held here: a range over the answer of a call would not outlive the call's result.
      const auto listed = core::vault_list_summaries(v, ItemType::kNote);
      for (const auto& s : *listed)
        titles.push_back(s.title);
      std::sort(titles.begin(), titles.end());
      return titles;
    });
  }

  // The events sent since the last call, as "name" or "name payload" for a status.
  std::vector<std::string> events() {
    std::vector<std::string> seen;
    for (auto& e : events_.take())
      seen.push_back(e.name == "sync-status" ? e.name + " " + e.payload_json : e.name);
    return seen;
  }

  AppState& state() { return state_; }
  platform::Keystore& keystore() { return keystore_; }
  platform::MemorySecretStore& store() { return store_; }
  SyncStatusBoard& status() { return status_; }
  RecordingSignals& signals() { return signals_; }
  test::RecordingLog& log() { return log_; }
  const core::SecretKey& secret_key() { return *secret_key_; }

 private:
  test::TempDir dir_;
  platform::MemorySecretStore store_;
  platform::Keystore keystore_;
  const qm::ManualClock clock_{kNow};
  AppState state_;
  RecordingEventSink events_;
  StateRegistry hubs_;
  RecordingSignals signals_;
  test::RecordingLog log_;
  SyncStatusBoard status_;
  std::optional<core::SecretKey> secret_key_;
};

test::ScriptedAnswer answer(int status, std::string body, bool cut = false) {
  test::ScriptedAnswer a;
  a.status = status;
  a.reason = status == 200 ? "OK" : "Refused";
  a.body = std::move(body);
  a.cut_body = cut;
  return a;
}

// The phase of each "sync-status" among the events, in order.
std::vector<std::string> phases_of(const std::vector<std::string>& events) {
  constexpr std::string_view kPhase = "\"phase\":\"";
  std::vector<std::string> phases;
  for (const std::string& e : events) {
    const std::size_t at = e.find(kPhase);
    if (!e.starts_with("sync-status ") || at == std::string::npos)
      continue;
    const std::size_t from = at + kPhase.size();
    phases.push_back(e.substr(from, e.find('"', from) - from));
  }
  return phases;
}

std::string status_json(const SyncStatus& status) {
  core::JsonWriter w;
  write_json(w, status);
  return "sync-status " + w.take();
}

class SyncRounds : public ::testing::Test {
 protected:
  void SetUp() override { a_.create_and_register(server_.base_url()); }
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  test::AccountServer server_;
  RoundDevice a_;
};

// A status left by an earlier good round, so that what a round keeps can be seen.
const SyncStatus kEarlier{.phase = SyncPhase::kIdle,
                          .last_sync_at = 42,
                          .message = "有 1 处冲突已自动处理",
                          .last_conflicts = 1,
                          .realtime = true};

TEST_F(SyncRounds, EachOutcomeLeavesItsStatusAndSendsItAfterSyncing) {
  struct Case {
    const char* what;
    std::optional<test::ScriptedAnswer> answer;  // in place of the server's first answer
    SyncStatus expected;
  };
  const SyncStatus syncing = [] {
    SyncStatus s = kEarlier;
    s.phase = SyncPhase::kSyncing;
    return s;
  }();
  const Case cases[] = {
      {"nothing to do", std::nullopt, {SyncPhase::kIdle, kNow, std::nullopt, 0, true}},
      {"revoked device",
       answer(401, R"({"error":"unauthorized","message":"x"})"),
       {SyncPhase::kError, 42, std::string(kSyncRevokedText), 1, true}},
      {"server fault",
       answer(500, R"({"error":"internal","message":"磁盘满了"})"),
       {SyncPhase::kError, 42, std::nullopt, 1, true}},
      {"connection cut",
       answer(200, "{\"items\":[", true),
       {SyncPhase::kOffline, 42, std::string(kSyncOfflineText), 1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a_.status().change([](SyncStatus& s) { s = kEarlier; });
    a_.log().lines.clear();
    if (c.answer)
      server_.script(*c.answer);
    a_.round();
    const SyncStatus after = a_.status().snapshot();
    SyncStatus expected = c.expected;
    if (c.answer && c.answer->status == 500) {
      ASSERT_TRUE(after.message.has_value());
      EXPECT_NE(after.message->find("500"), std::string::npos) << *after.message;
      expected.message = after.message;  // the error's own display text
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(a_.events(), (std::vector<std::string>{status_json(syncing), status_json(after)}))
        << "no items-changed when nothing arrived";
    EXPECT_EQ(a_.signals().take(), (std::vector<std::string>{"tray_refresh", "tray_refresh"}));
    EXPECT_EQ(a_.log().has("warn 同步失败："), after.phase != SyncPhase::kIdle);
  }
  // The refusals left the token and the connection alone: the next round succeeds again.
  EXPECT_TRUE(sync_connected(a_.state(), a_.keystore()));
  a_.round();
  EXPECT_EQ(a_.status().snapshot().phase, SyncPhase::kIdle);
}

TEST_F(SyncRounds, WithoutSessionTheStatusIsOffAndALockedVaultIsLeftAlone) {
  // Locked: the session exists but nothing happens.
  a_.status().change([](SyncStatus& s) { s = kEarlier; });
  a_.on_vault([](core::Vault& v) {
    core::vault_lock(v);
    return 0;
  });
  const std::size_t requests = server_.requests().size();
  a_.round();
  EXPECT_EQ(a_.status().snapshot(), kEarlier);
  EXPECT_TRUE(a_.events().empty());
  EXPECT_EQ(server_.requests().size(), requests);

  // Without the device token there is no session, locked or not: off, realtime kept.
  ASSERT_TRUE(a_.keystore().remove(a_.account_id(), platform::keystore_entries::kDeviceToken).ok());
  a_.round();
  SyncStatus off;
  off.realtime = true;
  EXPECT_EQ(a_.status().snapshot(), off);
  EXPECT_EQ(a_.events(), std::vector<std::string>{status_json(off)});
  EXPECT_EQ(a_.signals().take(), std::vector<std::string>{"tray_refresh"});

  // A token that is not UTF-8 counts as none.
  a_.keep_token("\xff\xfe");
  EXPECT_FALSE(load_sync_session(a_.state(), a_.keystore()).has_value());
}

TEST_F(SyncRounds, ANewDeviceIsFilledByItsFirstRoundAndMergedConflictsAreCounted) {
  // The second device's edits come a minute later, so that they are the newer side; declared
  // first, since that device's vault reads it until its end.
  const qm::ManualClock a_minute_on(qm::now_ms() + 60'000, 1);
  const std::string shared = a_.add_note("shared");
  a_.add_note("second");
  a_.round();

  RoundDevice b;
  b.log_in(server_.base_url(), a_.secret_key());
  EXPECT_TRUE(b.note_titles().empty()) << "the login itself brings no items";
  b.round();
  EXPECT_EQ(b.note_titles(), (std::vector<std::string>{"second", "shared"}));
  const std::vector<std::string> events = b.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], "items-changed") << "after syncing, before idle";
  EXPECT_EQ(b.signals().take(), (std::vector<std::string>{"tray_refresh", "secrets_wake",
                                                          "files_wake_transfer", "tray_refresh"}));
  EXPECT_EQ(b.status().snapshot(), (SyncStatus{SyncPhase::kIdle, kNow, std::nullopt, 0, false}));

  // Both change the same member of two items; the second to sync merges and counts both.
  const std::string other = b.on_vault([](core::Vault& v) {
    return core::vault_create_item(v, ItemType::kNote, {{"title", "from b"}})->id;
  });
  b.round();
  a_.round();
  for (const std::string& id : {shared, other})
    a_.on_vault([&](core::Vault& v) {
      return core::vault_update_item(v, id, {{"title", "a " + id}}).ok();
    });
  for (const std::string& id : {shared, other})
    b.on_vault([&](core::Vault& v) {
      v.set_clock(a_minute_on);
      return core::vault_update_item(v, id, {{"title", "b " + id}}).ok();
    });
  a_.round();
  (void)b.events();
  b.round();
  EXPECT_EQ(b.status().snapshot(),
            (SyncStatus{SyncPhase::kIdle, kNow, "有 2 处冲突已自动处理", 2, false}));
  const std::vector<std::string> merged = b.events();
  EXPECT_NE(std::find(merged.begin(), merged.end(), "items-changed"), merged.end());
}

TEST_F(SyncRounds, ALargeVaultsFirstSyncRunsRoundAfterRoundWhileItemsWait) {
  // A pass pushes at most 2,000 items: this vault needs three.
  constexpr int kItems = 5'000;
  a_.add_notes(kItems);
  (void)a_.events();
  std::vector<std::chrono::milliseconds> waits;
  while (waits.size() < 5) {
    waits.push_back(a_.round());
    if (waits.back() != std::chrono::milliseconds{0})
      break;
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{
                       std::chrono::milliseconds{0}, std::chrono::milliseconds{0}, kSyncPeriod}))
      << "a round that stopped at its push limit is followed at once, not by the minute's poll";
  EXPECT_EQ(server_.items(a_.account_id()).size(), static_cast<std::size_t>(kItems));
  EXPECT_EQ(phases_of(a_.events()), (std::vector<std::string>{"syncing", "syncing", "syncing",
                                                              "syncing", "syncing", "idle"}))
      << "the status stays syncing until nothing waits";
  EXPECT_EQ(a_.status().snapshot().last_sync_at, kNow);
}

TEST_F(SyncRounds, APasswordChangedElsewhereIsKeptForTheNextUnlock) {
  RoundDevice b;
  b.log_in(server_.base_url(), a_.secret_key());
  // A changes the master password on the server; B learns the new wrap at its next round.
  auto change = a_.on_vault([&](core::Vault& v) {
    return core::vault_change_password(v, kPassword, "a new passphrase", a_.secret_key());
  });
  ASSERT_TRUE(change.ok());
  auto client = open_sync_client(a_.state(), a_.keystore(), {});
  ASSERT_TRUE(client.has_value());
  sync::ChangePasswordRequest request;
  request.old_auth_key = change->old_auth_key.clone();
  request.new_auth_key = change->new_auth_key.clone();
  request.wrapped_vault_key = change->wrapped_vault_key;
  ASSERT_TRUE(sync::api_change_password(*client, request).ok());

  b.round();
  ASSERT_EQ(b.status().snapshot().phase, SyncPhase::kIdle);
  const bool opened = b.on_vault([&](core::Vault& v) {
    core::vault_lock(v);
    return core::vault_unlock_with_password(v, "a new passphrase", a_.secret_key()).ok();
  });
  EXPECT_TRUE(opened) << "the server's wrap was kept for the unlock";
}

TEST_F(SyncRounds, AnEditReachesTheOtherDeviceByRealtimeUntilItIsRevoked) {
  RoundDevice b;
  b.log_in(server_.base_url(), a_.secret_key());
  shell::ThreadSet threads;  // after the device: its threads are joined before the device goes
  auto hub = std::make_unique<SyncHub>(b.deps());
  const auto started = hub->start(threads);
  ASSERT_TRUE(started.ok()) << started.error().text();
  SyncHub& worker = *hub;
  // The channel stands and the round it asked for is over: only a notice brings the next one
  // before the minute's poll.
  test::wait_until([&] {
    const SyncStatus s = worker.sync_status_snapshot();
    return s.realtime && s.phase == SyncPhase::kIdle;
  });
  a_.add_note("made on a");
  a_.round();
  test::wait_until([&] { return b.note_titles() == std::vector<std::string>{"made on a"}; });

  const std::string b_device =
      b.on_vault([](core::Vault& v) { return core::vault_sync_state(v).value()->device_id; });
  auto client = open_sync_client(a_.state(), a_.keystore(), {});
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(sync::api_revoke_device(*client, b_device).ok());
  // The notice reaches B before its connection is closed; the round it brings is refused.
  test::wait_until([&] {
    const SyncStatus s = worker.sync_status_snapshot();
    return s.phase == SyncPhase::kError && s.message == std::string(kSyncRevokedText);
  });
  EXPECT_EQ(b.note_titles(), std::vector<std::string>{"made on a"}) << "B keeps its data";
  EXPECT_TRUE(load_sync_session(b.state(), b.keystore()).has_value()) << "and its token";
  hub.reset();  // ends the realtime thread as well
}

TEST_F(SyncRounds, ARetiredRealtimeConnectionLeavesTheNewerOnesFlagStanding) {
  auto status = std::make_shared<SyncStatusBoard>();
  const SyncRoundDeps deps = a_.deps();
  RealtimeChannel channel(deps, status);
  std::atomic<std::uint64_t> newest{1};
  const auto link_of = [&newest](std::uint64_t mine) {
    return RealtimeLink{.still_current = [&newest, mine] { return newest.load() == mine; },
                        .request_round = [] {},
                        .generation = mine};
  };
  // One connection of a generation, ended as the realtime thread ends it.
  const auto connect = [&channel](RealtimeLink link) {
    return std::thread([&channel, link = std::move(link)] {
      (void)channel.realtime_session(link);
      channel.realtime_down(link);
    });
  };
  std::size_t flags_raised = 0;
  const auto raised = [&](std::size_t expected) {
    for (const std::string& e : a_.events())
      flags_raised += e.find("\"realtime\":true") != std::string::npos ? 1 : 0;
    return flags_raised == expected;
  };
  const std::string account = a_.account_id();

  std::thread older = connect(link_of(1));
  test::wait_until([&] { return raised(1); });
  // A restart: the newer generation connects while the older one still waits for a frame.
  newest = 2;
  std::thread newer = connect(link_of(2));
  test::wait_until([&] { return raised(2) && server_.events_open(account) == 2; });
  // The next frame shows the older one that it is retired: it closes and marks its end.
  server_.events_send_text(account, "hello");
  older.join();
  EXPECT_TRUE(status->snapshot().realtime) << "the newer connection still stands";

  newest = 3;
  server_.events_send_text(account, "hello");
  newer.join();
  EXPECT_FALSE(status->snapshot().realtime) << "no connection stands any more";
}

TEST(SyncHubTest, PostsRequestsToItsThreadAndStopsWhenReleased) {
  RoundDevice device;  // no vault: every round finds no session
  shell::ThreadSet threads;
  StateRegistry states;
  const SyncRoundDeps deps = device.deps();
  auto sync = std::make_unique<SyncSubsystem>(SyncSubsystemDeps{.state = deps.state,
                                                                .keystore = deps.keystore,
                                                                .events = deps.events,
                                                                .states = states,
                                                                .worker_log = deps.log});
  const auto started = sync->start(threads);
  ASSERT_TRUE(started.ok()) << started.error().text();
  ASSERT_EQ(states.find<SyncSignals>(), &sync->hub());
  states.find<SyncSignals>()->sync_now();
  for (;;) {  // the round's event is the condition waited for
    if (!device.events().empty())
      break;
    std::this_thread::yield();
  }
  EXPECT_EQ(sync->hub().sync_status_snapshot(), SyncStatus{});
  EXPECT_FALSE(states.find<SyncTrayFeed>()->has_session());
  sync.reset();  // waits for the thread; the device may go after this
}

}  // namespace
}  // namespace qm::app
