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
// How both grow from 10,000 to 40,000 items is measured in pairs in sync_growth_bench.cpp, and the
// sync worker's own rounds in sync_round_bench.cpp, in the same program.
// Each benchmark also reports the process's peak resident memory; run one benchmark per process
// (--benchmark_filter='^BM_VaultSync/10000$') for a peak of its own.
#include <benchmark/benchmark.h>

#include "bookkeeping_bed.h"
#include "sync_bench_support.h"
#include "sync_road_bed.h"

namespace qm::core::sync {
namespace {

using bench::add_counter;
using bench::BookkeepingBed;
using bench::median;
using bench::peak_rss_mib;
using bench::SyncRoadBed;

// Runs a push and a pull per iteration on a bed of its own, made and released outside the timing,
// and adds the rates of both on both clocks, the median time of a pulled page and what `more`
// adds from the times.
template <class Bed, class More>
void size_case(benchmark::State& state, More&& more) {
  const int items = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto bed = Bed::make(items);
    if (!bed.ok())
      return state.SkipWithError(bed.error().c_str());
    state.ResumeTiming();
    auto times = (*bed)->push_then_pull();
    state.PauseTiming();
    if (!times.ok())
      return state.SkipWithError(times.error().c_str());
    add_counter(state, "push_items_per_s", items / times->push_s);
    add_counter(state, "pull_items_per_s", items / times->pull_s);
    add_counter(state, "push_items_per_cpu_s", items / times->push_cpu_s);
    add_counter(state, "pull_items_per_cpu_s", items / times->pull_cpu_s);
    add_counter(state, "page_ms", median(times->page_ms));
    more(*times);
    bed->reset();
    state.ResumeTiming();
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
}

void BM_VaultBookkeeping(benchmark::State& state) {
  size_case<BookkeepingBed>(state, [](const bench::BookkeepingTimes&) {});
}
BENCHMARK(BM_VaultBookkeeping)->Arg(2'500)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_VaultSync(benchmark::State& state) {
  size_case<SyncRoadBed>(state, [&](const bench::SyncRoadTimes& times) {
    add_counter(state, "server_s", times.server_s);
    add_counter(state, "server_cpu_s", times.server_cpu_s);
    add_counter(state, "client_s", times.push_s + times.pull_s - times.server_s);
    add_counter(state, "vault_s", times.vault_s);
  });
}
BENCHMARK(BM_VaultSync)->Arg(2'500)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::core::sync
