// The sync worker's rounds (the program's own round: the pass, the status the user sees, the
// account fetched after it) on an account of 10,000 items, each beside a bare libcurl replay of
// the very requests the round sent, against the same server in the same state, in the same run:
// - BM_NewDeviceFirstRound/10000: a device that has just logged in fills its empty vault
//   (goal: under 2 s);
// - BM_PushRound/500: a device pushes 500 changed items (goal: under 100 ms).
// total_s is the round, server_s the server's handler time over its requests and client_s the
// rest; curl_s, curl_server_s and curl_client_s are the same for the replay, so that client_s -
// curl_client_s is what the program adds to the bare exchange. requests counts the round's
// requests. server_cpu_s and client_cpu_s are the processor time of the server's handlers and of
// the round's thread: a loaded machine stretches the times above, not these.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "account_server.h"
#include "curl_replay.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/sync/sync_round.h"
#include "qm/app/sync/sync_status.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/vault/vault_sync.h"
#include "qm/platform/keystore.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/testing/temp_dir.h"
#include "recording_log.h"
#include "sync_bench_support.h"

namespace qm::core::sync {
namespace {

using bench::add_counter;
using bench::api_key_body;
using bench::Clock;
using bench::CurlReplay;
using bench::fill;
using bench::index_size;
using bench::kBenchKdf;
using bench::kEmail;
using bench::kPassword;
using bench::peak_rss_mib;
using bench::replay_with_curl;
using bench::seconds_since;
using bench::server_cpu_seconds;
using bench::server_seconds;
using bench::thread_cpu_seconds;

constexpr int kAccountItems = 10'000;
const DeviceInfo kDevice{"bench", "linux"};

// One device as the sync worker runs it: the shared state over its own data folder, the device
// token in a credential store, the windows' events and the status board.
class WorkerDevice {
 public:
  explicit WorkerDevice(const std::filesystem::path& dir)
      : keystore_(store_), state_(dir, std::nullopt, app::settings_default()) {}

  template <class Op>
  auto on_vault(Op&& op) -> std::invoke_result_t<Op, Vault&> {
    return state_.with_vault_slot([&](std::optional<Vault>& v) { return op(*v); });
  }

  bool install(Vault vault, std::string_view token) {
    state_.install_vault(std::move(vault));
    return keep_token(token);
  }
  bool keep_token(std::string_view token) {
    const std::string account_id = on_vault([](Vault& v) { return v.account().id; });
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(token.data());
    return keystore_
        .set(account_id, platform::keystore_entries::kDeviceToken, {bytes, token.size()})
        .ok();
  }
  // One round on this thread; the phase it left: idle when done, syncing when it stopped at its
  // push limit with changes still waiting, offline or error when it failed.
  app::SyncPhase round_phase() {
    app::sync_round({state_, keystore_, events_, hubs_, log_}, status_);
    (void)events_.take();
    return status_.snapshot().phase;
  }
  // One round on this thread; whether it ended idle.
  bool round() { return round_phase() == app::SyncPhase::kIdle; }
  app::AppState& state() { return state_; }

 private:
  platform::MemorySecretStore store_;
  platform::Keystore keystore_;
  app::AppState state_;
  app::RecordingEventSink events_;
  app::StateRegistry hubs_;
  test::RecordingLog log_;
  app::SyncStatusBoard status_;
};

// Whether changes wait for push; a vault that cannot tell counts as waiting.
bool waits_for_push(Vault& vault) {
  const DbResult<bool> dirty = vault_count_dirty(vault);
  return !dirty.ok() || *dirty;
}

// An account on the test server whose items device A has pushed: the set-up of the rounds.
class SyncedAccount {
 public:
  explicit SyncedAccount(int items) {
    std::filesystem::create_directories(dir_ / "a");
    auto created = vault_create(dir_ / "a" / "vault.db", std::nullopt, kPassword, kBenchKdf, false);
    if (!created.ok() || !fill(created->vault, items))
      return;
    secret_key_.emplace(std::move(created->secret_key));
    a_.emplace(dir_ / "a");
    a_->state().install_vault(std::move(created->vault));
    auto session = register_account(anonymous_, a_->state().sync_vault_ref(), kEmail, kPassword,
                                    *secret_key_, std::nullopt, kDevice);
    if (!session.ok() || !a_->keep_token(session->token.view()))
      return;
    // Each round pushes at most four batches and then leaves the phase "syncing": the first sync
    // takes as many rounds as it needs, as the worker runs them, until one ends idle. A round
    // that fails, or one more than the items could need, fails the set-up.
    for (int rounds = 0; rounds <= items; ++rounds) {
      const app::SyncPhase phase = a_->round_phase();
      if (phase == app::SyncPhase::kIdle) {
        ready_ = !a_->on_vault(waits_for_push);
        return;
      }
      if (phase != app::SyncPhase::kSyncing)
        return;
    }
  }

  bool ready() const { return ready_; }
  test::AccountServer& server() { return server_; }
  WorkerDevice& a() { return *a_; }

  // A new device of the account in its own folder below `dir`, logged in, nothing pulled yet.
  std::unique_ptr<WorkerDevice> log_in(const std::filesystem::path& dir) {
    auto login =
        login_account(anonymous_, dir / "vault.db", kEmail, kPassword, *secret_key_, kDevice);
    if (!login.ok())
      return nullptr;
    auto device = std::make_unique<WorkerDevice>(dir);
    if (!device->install(std::move(login->first), login->second.token.view()))
      return nullptr;
    return device;
  }

 private:
  test::TempDir dir_;
  test::AccountServer server_;
  const SyncClient anonymous_ = SyncClient::make(server_.base_url()).value();
  std::optional<SecretKey> secret_key_;
  std::optional<WorkerDevice> a_;
  bool ready_ = false;
};

// A round with the server's share of its time and the requests it sent.
struct TimedRound {
  bool idle = false;
  double total_s = 0;
  double server_s = 0;
  double client_cpu_s = 0;  // the round's thread, which does all of the client's work
  double server_cpu_s = 0;
  std::vector<test::LoggedRequest> sent;
};

// Runs the round as measured; the server's state before it is kept under "before round".
TimedRound timed_round(benchmark::State& state, test::AccountServer& server, WorkerDevice& device) {
  const std::size_t logged_before = server.requests().size();
  server.snapshot("before round");
  const double server_before = server_seconds(server);
  const double server_cpu_before = server_cpu_seconds(server);
  TimedRound round;
  state.ResumeTiming();
  const auto start = Clock::now();
  const double cpu_start = thread_cpu_seconds();
  round.idle = device.round();
  round.client_cpu_s = thread_cpu_seconds() - cpu_start;
  round.total_s = seconds_since(start);
  state.PauseTiming();
  round.server_s = server_seconds(server) - server_before;
  round.server_cpu_s = server_cpu_seconds(server) - server_cpu_before;
  std::vector<test::LoggedRequest> logged = server.requests();
  round.sent.assign(std::make_move_iterator(logged.begin() + logged_before),
                    std::make_move_iterator(logged.end()));
  return round;
}

// Puts the server back where the round found it, sends the round's requests again through bare
// libcurl and reports both side by side; false when the replay was not answered like the round.
bool report_beside_replay(benchmark::State& state, test::AccountServer& server,
                          const TimedRound& round) {
  server.restore("before round");
  const double server_before = server_seconds(server);
  const CurlReplay replay =
      replay_with_curl("http://127.0.0.1:" + std::to_string(server.port()), round.sent);
  if (!replay.answered)
    return false;
  const double replay_server_s = server_seconds(server) - server_before;
  add_counter(state, "total_s", round.total_s);
  add_counter(state, "server_s", round.server_s);
  add_counter(state, "client_s", round.total_s - round.server_s);
  add_counter(state, "server_cpu_s", round.server_cpu_s);
  add_counter(state, "client_cpu_s", round.client_cpu_s);
  add_counter(state, "curl_s", replay.seconds);
  add_counter(state, "curl_server_s", replay_server_s);
  add_counter(state, "curl_client_s", replay.seconds - replay_server_s);
  add_counter(state, "requests", static_cast<double>(round.sent.size()));
  return true;
}

void BM_NewDeviceFirstRound(benchmark::State& state) {
  const auto items = static_cast<std::size_t>(state.range(0));
  SyncedAccount account(static_cast<int>(items));
  if (!account.ready())
    return state.SkipWithError("account not set up");
  for (auto _ : state) {
    state.PauseTiming();
    test::TempDir dir;
    const std::unique_ptr<WorkerDevice> b = account.log_in(dir.path());
    if (!b)
      return state.SkipWithError("login failed");
    const TimedRound round = timed_round(state, account.server(), *b);
    if (!round.idle || b->on_vault([](Vault& v) { return index_size(v); }) != items)
      return state.SkipWithError("the round did not fill the vault");
    if (!report_beside_replay(state, account.server(), round))
      return state.SkipWithError("replay not answered");
    state.ResumeTiming();
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
// No iteration count or time mode is set: each would add a suffix to the name, and
// --benchmark_filter='^BM_NewDeviceFirstRound/10000$' would match nothing.
BENCHMARK(BM_NewDeviceFirstRound)->Arg(kAccountItems)->Unit(benchmark::kMillisecond);

// Changes the bodies of the items named, each in its own transaction: the set-up of a push.
bool edit_items(Vault& vault, std::span<const std::string> ids, int round) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    nlohmann::json body = api_key_body(static_cast<int>(i));
    body["notes"] = "edited in round " + std::to_string(round);
    if (!vault_update_item(vault, ids[i], body).ok())
      return false;
  }
  return true;
}

std::vector<std::string> first_ids(Vault& vault, std::size_t count) {
  std::vector<std::string> ids;
  auto listed = vault_list_summaries(vault, std::nullopt);
  if (listed.ok())
    for (std::size_t i = 0; i < std::min(count, listed->size()); ++i)
      ids.push_back((*listed)[i].id);
  return ids;
}

void BM_PushRound(benchmark::State& state) {
  const auto pushed = static_cast<std::size_t>(state.range(0));
  SyncedAccount account(kAccountItems);
  if (!account.ready())
    return state.SkipWithError("account not set up");
  WorkerDevice& a = account.a();
  const std::vector<std::string> ids = a.on_vault([&](Vault& v) { return first_ids(v, pushed); });
  if (ids.size() != pushed)
    return state.SkipWithError("too few items");
  int edits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!a.on_vault([&](Vault& v) { return edit_items(v, ids, ++edits); }))
      return state.SkipWithError("items not edited");
    const TimedRound round = timed_round(state, account.server(), a);
    if (!round.idle || a.on_vault(waits_for_push))
      return state.SkipWithError("the round did not push every change");
    if (!report_beside_replay(state, account.server(), round))
      return state.SkipWithError("replay not answered");
    state.ResumeTiming();
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_PushRound)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::core::sync
