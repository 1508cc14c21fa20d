// bench/sync_bench_support.h — what the sync benchmarks share: vaults filled with API keys of a
// typical size, timing, counters averaged over iterations and the server's share of the time.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "account_server.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/cheap_kdf.h"

namespace qm::bench {

using Clock = std::chrono::steady_clock;

inline constexpr core::KdfParams kBenchKdf = qm::test::kCheapKdf;
inline constexpr const char* kPassword = "bench password";
inline constexpr const char* kEmail = "bench@example.org";

inline double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// An API key body of a typical size.
inline nlohmann::json api_key_body(int i) {
  return {{"name", "key " + std::to_string(i)},
          {"provider", "openai"},
          {"key", "sk-" + std::string(48, static_cast<char>('a' + i % 26))},
          {"notes", std::string(120, 'n')}};
}

// Inserts the items in one transaction: the set-up, not what is measured.
inline bool fill(core::Vault& vault, int count) {
  return core::run_in_transaction(
             vault.db(),
             [&]() -> core::DbResult<void> {
               for (int i = 0; i < count; ++i)
                 QM_TRY(core::vault_create_item(vault, core::ItemType::kApiKey, api_key_body(i)));
               return {};
             })
      .ok();
}

inline std::size_t index_size(const core::Vault& vault) {
  auto listed = core::vault_list_summaries(vault, std::nullopt);
  return listed.ok() ? listed->size() : 0;
}

// Copies what the vault's write-ahead log holds into the vault file. SQLite does so by itself on
// the commit that takes the log past 1,000 pages: a push of 10,000 items writes 990 pages to the
// log and copies none, one of 40,000 writes 3,973 and copies 2,762 of them on the way, so that,
// measured as they come, the copy counts at one size and not at the other. Each measured push and
// pull ends with this, timed, and every size pays for every page it wrote.
inline bool checkpoint_log(core::Vault& vault) {
  return vault.db().exec("PRAGMA wal_checkpoint(PASSIVE)").ok();
}

// Adds a counter averaged over the benchmark's iterations.
inline void add_counter(benchmark::State& state, const char* name, double value) {
  auto& counter = state.counters[name];
  counter = benchmark::Counter(counter.value + value, benchmark::Counter::kAvgIterations);
}

// The time the server spent answering requests so far.
inline double server_seconds(const test::AccountServer& server) {
  return std::chrono::duration<double>(server.answering_time()).count();
}

// The processor time of that work: on a loaded machine the times above stretch, this does not.
inline double server_cpu_seconds(const test::AccountServer& server) {
  return std::chrono::duration<double>(server.answering_cpu_time()).count();
}

// The processor time of the calling thread so far.
inline double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the step, adding its time to `seconds` and this thread's processor time to
// `cpu_seconds`.
template <class Step>
auto timed_step(double& seconds, double& cpu_seconds, Step&& step) {
  const auto start = Clock::now();
  const double cpu_start = thread_cpu_seconds();
  auto result = step();
  cpu_seconds += thread_cpu_seconds() - cpu_start;
  seconds += seconds_since(start);
  return result;
}

}  // namespace qm::bench
