// Synchronising vaults of 2,500, 10,000 and 40,000 items (the argument), two ways, each with
// items per second, so that the rates of the sizes can be set side by side (a linear cost gives
// the same rate at every size). The *_per_cpu_s rates count processor time instead (this
// thread's, and the server's answers in BM_VaultSync), which a loaded machine does not stretch:
// - BM_VaultBookkeeping/N: the vault side alone: dirty items collected in batches of 500 with
//   their push results recorded, then the same items applied as pulled pages of 500 to a second
//   vault of the account. page_ms is the median time of applying one page.
// - BM_VaultSync/N: the whole road between two real vault files through the test account
//   server: the first sync pushing every item, then a new device's pull. server_s is the time
//   the server spent answering, client_s the rest (the client's vault, HTTP and JSON work),
//   vault_s the part of client_s spent in the vault's bookkeeping; server_cpu_s is the
//   processor time of the server's answers, which a loaded machine does not stretch.
// The sync worker's own rounds are measured in sync_round_bench.cpp, in the same program.
// Each benchmark also reports the process's peak resident memory; run one benchmark per process
// (--benchmark_filter='^BM_VaultSync/10000$') for a peak of its own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account_server.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/sync_pass.h"
#include "qm/core/sync/vault_bookkeeping.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_sync.h"
#include "qm/testing/temp_dir.h"
#include "sync_bench_support.h"

namespace qm::core::sync {
namespace {

using bench::add_counter;
using bench::Clock;
using bench::fill;
using bench::index_size;
using bench::kBenchKdf;
using bench::kEmail;
using bench::kPassword;
using bench::median;
using bench::peak_rss_mib;
using bench::seconds_since;
using bench::server_cpu_seconds;
using bench::server_seconds;
using bench::thread_cpu_seconds;

void BM_VaultBookkeeping(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    test::TempDir dir;
    auto created = vault_create(dir / "a.db", std::nullopt, kPassword, kBenchKdf, false);
    if (!created.ok())
      return state.SkipWithError("vault not created");
    Vault& a = created->vault;
    // The second device: the same account and Vault Key, its own file.
    if (!a.db().exec("PRAGMA wal_checkpoint(TRUNCATE)").ok())
      return state.SkipWithError("checkpoint failed");
    std::filesystem::copy_file(dir / "a.db", dir / "b.db");
    auto b = vault_open(dir / "b.db");
    if (!b.ok() || !vault_unlock_with_password(*b, kPassword, created->secret_key).ok())
      return state.SkipWithError("second vault not opened");
    if (!fill(a, items))
      return state.SkipWithError("items not inserted");
    state.ResumeTiming();

    const auto push_start = Clock::now();
    const double push_cpu_start = thread_cpu_seconds();
    std::vector<std::vector<SyncItem>> pages;
    std::int64_t revision = 0;
    for (;;) {
      auto batch = vault_collect_dirty(a, kPushBatch);
      if (!batch.ok())
        return state.SkipWithError("collect failed");
      if (batch->empty())
        break;
      std::vector<PushResult> results;
      for (SyncItem& item : *batch) {
        item.revision = ++revision;
        results.push_back(PushAccepted{item.id, item.revision});
      }
      if (!vault_apply_push_result(a, *batch, results).ok())
        return state.SkipWithError("push results failed");
      pages.push_back(std::move(*batch));
    }
    const double push_s = seconds_since(push_start);
    const double push_cpu_s = thread_cpu_seconds() - push_cpu_start;

    const auto pull_start = Clock::now();
    const double pull_cpu_start = thread_cpu_seconds();
    std::vector<double> page_ms;
    for (const auto& page : pages) {
      const auto page_start = Clock::now();
      if (!vault_apply_pulled(*b, page, page.back().revision).ok())
        return state.SkipWithError("pull failed");
      page_ms.push_back(seconds_since(page_start) * 1000);
    }
    const double pull_s = seconds_since(pull_start);
    const double pull_cpu_s = thread_cpu_seconds() - pull_cpu_start;
    state.PauseTiming();
    if (index_size(*b) != static_cast<std::size_t>(items))
      return state.SkipWithError("items missing on the second vault");
    add_counter(state, "push_items_per_s", items / push_s);
    add_counter(state, "pull_items_per_s", items / pull_s);
    add_counter(state, "push_items_per_cpu_s", items / push_cpu_s);
    add_counter(state, "pull_items_per_cpu_s", items / pull_cpu_s);
    add_counter(state, "page_ms", median(page_ms));
    state.ResumeTiming();
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_VaultBookkeeping)->Arg(2'500)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// Runs the step and adds the time it took to `seconds`.
template <class Step>
auto timed_by(double& seconds, Step&& step) {
  const auto start = Clock::now();
  auto result = step();
  seconds += seconds_since(start);
  return result;
}

// The vault's bookkeeping with the time spent in it and the time of each pulled page.
class TimedBookkeeping final : public SyncBookkeeping {
 public:
  explicit TimedBookkeeping(VaultRef vault) : inner_(vault) {}

  SyncResult<std::vector<SyncItem>> collect_dirty(std::size_t limit) override {
    return timed_by(seconds, [&] { return inner_.collect_dirty(limit); });
  }
  SyncResult<bool> has_dirty() override {
    return timed_by(seconds, [&] { return inner_.has_dirty(); });
  }
  SyncResult<PushApplied> apply_push_results(std::span<const SyncItem> batch,
                                             std::span<const PushResult> results) override {
    return timed_by(seconds, [&] { return inner_.apply_push_results(batch, results); });
  }
  SyncResult<std::int64_t> last_seen_revision() override {
    return timed_by(seconds, [&] { return inner_.last_seen_revision(); });
  }
  SyncResult<PullApplied> apply_pulled(std::span<const SyncItem> items,
                                       std::int64_t revision) override {
    const double before = seconds;
    auto applied = timed_by(seconds, [&] { return inner_.apply_pulled(items, revision); });
    page_ms.push_back((seconds - before) * 1000);
    return applied;
  }
  SyncResult<void> save_last_sync_at() override {
    return timed_by(seconds, [&] { return inner_.save_last_sync_at(); });
  }

  double seconds = 0;
  std::vector<double> page_ms;

 private:
  VaultBookkeeping inner_;
};

void BM_VaultSync(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const DeviceInfo device{"bench", "linux"};
  for (auto _ : state) {
    state.PauseTiming();
    test::TempDir dir;
    test::AccountServer server;
    const SyncClient anonymous = SyncClient::make(server.base_url()).value();
    auto created = vault_create(dir / "a.db", std::nullopt, kPassword, kBenchKdf, false);
    if (!created.ok() || !fill(created->vault, items))
      return state.SkipWithError("vault not created");
    std::mutex mutex_a;
    std::optional<Vault> a(std::move(created->vault));
    auto session = register_account(anonymous, {mutex_a, a}, kEmail, kPassword, created->secret_key,
                                    std::nullopt, device);
    if (!session.ok())
      return state.SkipWithError("registration failed");
    const SyncClient client_a = anonymous.with_token(session->token.view());
    TimedBookkeeping writer({mutex_a, a});
    const double server_before_push = server_seconds(server);
    const double server_cpu_before_push = server_cpu_seconds(server);
    state.ResumeTiming();

    const auto push_start = Clock::now();
    const double push_cpu_start = thread_cpu_seconds();
    // Each pass pushes at most four batches; the first sync takes as many passes as it needs.
    while (*vault_count_dirty(*a))
      if (!run_sync(client_a, writer).ok())
        return state.SkipWithError("push failed");
    const double push_s = seconds_since(push_start);
    const double push_cpu_s = thread_cpu_seconds() - push_cpu_start;

    state.PauseTiming();
    const double server_push_s = server_seconds(server) - server_before_push;
    const double server_cpu_push_s = server_cpu_seconds(server) - server_cpu_before_push;
    auto login =
        login_account(anonymous, dir / "b.db", kEmail, kPassword, created->secret_key, device);
    if (!login.ok())
      return state.SkipWithError("login failed");
    std::mutex mutex_b;
    std::optional<Vault> b(std::move(login->first));
    TimedBookkeeping reader({mutex_b, b});
    const SyncClient client_b = anonymous.with_token(login->second.token.view());
    const double server_before_pull = server_seconds(server);
    const double server_cpu_before_pull = server_cpu_seconds(server);
    state.ResumeTiming();

    const auto pull_start = Clock::now();
    const double pull_cpu_start = thread_cpu_seconds();
    auto report = run_sync(client_b, reader);
    const double pull_s = seconds_since(pull_start);
    const double pull_cpu_s = thread_cpu_seconds() - pull_cpu_start;

    state.PauseTiming();
    const double server_pull_s = server_seconds(server) - server_before_pull;
    const double server_cpu_pull_s = server_cpu_seconds(server) - server_cpu_before_pull;
    if (!report.ok() || report->pulled != static_cast<std::uint64_t>(items) ||
        index_size(*b) != static_cast<std::size_t>(items)) {
      return state.SkipWithError("pull failed");
    }
    add_counter(state, "push_items_per_s", items / push_s);
    add_counter(state, "pull_items_per_s", items / pull_s);
    add_counter(state, "push_items_per_cpu_s", items / (push_cpu_s + server_cpu_push_s));
    add_counter(state, "pull_items_per_cpu_s", items / (pull_cpu_s + server_cpu_pull_s));
    add_counter(state, "server_s", server_push_s + server_pull_s);
    add_counter(state, "server_cpu_s", server_cpu_push_s + server_cpu_pull_s);
    add_counter(state, "client_s", push_s + pull_s - server_push_s - server_pull_s);
    add_counter(state, "vault_s", writer.seconds + reader.seconds);
    add_counter(state, "page_ms", median(reader.page_ms));
    state.ResumeTiming();
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_VaultSync)->Arg(2'500)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::core::sync
