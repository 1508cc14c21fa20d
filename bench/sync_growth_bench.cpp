// How the sync's cost grows from 10,000 to 40,000 items (goal: linearly, exponent at most 1.05),
// measured so that the machine's changing pace does not stand in the figure. On this machine one
// and the same push takes up to 1.7 times as long as one a few seconds before it, and the sizes
// measured minutes apart, as the cases of one size each in sync_bench.cpp are, moved the exponent
// by about ±0.07 from run to run. So each iteration is a pair: a vault of each size is made
// first, then both are synchronised side by side, and each pair gives its own exponent,
// log(time at 40,000 / time at 10,000) / log 4, on the wall clock and in processor time.
// - BM_VaultBookkeepingGrowth: the vault side alone, as BM_VaultBookkeeping. The two vaults take
//   their push batches and their pulled pages by turns, four of the large vault's to each of the
//   small one's, so that both run through the same stretch of time; which one starts each round
//   alternates.
// - BM_VaultSyncGrowth: the whole road through the test account server, as BM_VaultSync. The
//   first devices take their sync passes by turns in the same way (each pass pushes up to four
//   batches); a new device's pull is one call, so the two new devices pull one right after the
//   other, the one that starts alternating from pair to pair.
// The counters are the medians of the case's pairs; after the cases the program prints, for the
// push, the pull and the whole of both, the median times at each size and the median of the
// pairs' exponents with their least and most.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bookkeeping_bed.h"
#include "checked_run.h"
#include "growth_exponent.h"
#include "run_samples.h"
#include "sync_road_bed.h"

namespace qm::bench {
namespace {

constexpr int kSmall = 10'000;
constexpr int kLarge = 40'000;
constexpr int kLargeStepsPerSmall = kLarge / kSmall;

RunSamples g_samples;

// A figure of a sync made of one or two of its parts.
struct Measure {
  const char* key;
  double PhaseTimes::*first;
  double PhaseTimes::*second;  // added to the first, or null
};
constexpr Measure kMeasures[] = {
    {"whole", &PhaseTimes::push_s, &PhaseTimes::pull_s},
    {"whole_cpu", &PhaseTimes::push_cpu_s, &PhaseTimes::pull_cpu_s},
    {"pull", &PhaseTimes::pull_s, nullptr},
    {"pull_cpu", &PhaseTimes::pull_cpu_s, nullptr},
    {"push", &PhaseTimes::push_s, nullptr},
    {"push_cpu", &PhaseTimes::push_cpu_s, nullptr},
};

double value_of(const PhaseTimes& times, const Measure& m) {
  return times.*m.first + (m.second != nullptr ? times.*m.second : 0);
}

std::string sample_name(const std::string& road, const char* key, const char* what) {
  return road + " " + key + " " + what;
}

// Keeps the pair's times and exponents under the road's name.
void keep_pair(const std::string& road, const PhaseTimes& small, const PhaseTimes& large) {
  for (const Measure& m : kMeasures) {
    const double at_small = value_of(small, m);
    const double at_large = value_of(large, m);
    g_samples.add(sample_name(road, m.key, "small"), at_small * 1000);
    g_samples.add(sample_name(road, m.key, "large"), at_large * 1000);
    g_samples.add(sample_name(road, m.key, "exponent"),
                  growth_exponent(at_small, at_large, static_cast<double>(kLarge) / kSmall));
  }
}

// The beds of a pair, made in the order they start in.
template <class Bed>
struct PairBeds {
  std::unique_ptr<Bed> small;
  std::unique_ptr<Bed> large;
};

template <class Bed>
Result<PairBeds<Bed>, std::string> make_pair_beds(bool small_first) {
  auto first = Bed::make(small_first ? kSmall : kLarge);
  if (!first.ok())
    return std::move(first).error();
  auto second = Bed::make(small_first ? kLarge : kSmall);
  if (!second.ok())
    return std::move(second).error();
  if (small_first)
    return PairBeds<Bed>{std::move(*first), std::move(*second)};
  return PairBeds<Bed>{std::move(*second), std::move(*first)};
}

// Runs one phase of both vaults to its end, by turns: a step of the small vault and then as many
// of the large one as it holds items for each of the small one's, or the other way round in
// every other round.
template <class Bed, class Step>
Result<void, std::string> interleave(Bed& small, Bed& large, bool small_first, Step step) {
  bool small_done = false;
  bool large_done = false;
  const auto step_small = [&]() -> Result<void, std::string> {
    if (small_done)
      return {};
    QM_TRY_ASSIGN(const Progress progress, (small.*step)());
    small_done = progress == Progress::kDone;
    return {};
  };
  const auto step_large = [&]() -> Result<void, std::string> {
    for (int i = 0; i < kLargeStepsPerSmall && !large_done; ++i) {
      QM_TRY_ASSIGN(const Progress progress, (large.*step)());
      large_done = progress == Progress::kDone;
    }
    return {};
  };
  for (bool small_leads = small_first; !small_done || !large_done; small_leads = !small_leads) {
    QM_TRY(small_leads ? step_small() : step_large());
    QM_TRY(small_leads ? step_large() : step_small());
  }
  return {};
}

// A pair's push and then its pull, each by turns, kept under the road's name.
template <class Bed, class Step>
Result<void, std::string> run_pair(const std::string& road, bool small_first, Step push,
                                   Step pull) {
  QM_TRY_ASSIGN(PairBeds<Bed> beds, make_pair_beds<Bed>(small_first));
  QM_TRY(interleave(*beds.small, *beds.large, small_first, push));
  QM_TRY(interleave(*beds.small, *beds.large, small_first, pull));
  keep_pair(road, beds.small->times(), beds.large->times());
  return {};
}

// The pair's push batches and pulled pages, the two vaults taking their steps by turns.
Result<void, std::string> run_bookkeeping_pair(bool small_first) {
  return run_pair<BookkeepingBed>("bookkeeping", small_first, &BookkeepingBed::push_batch,
                                  &BookkeepingBed::pull_page);
}

// The pair's push passes by turns, then the new devices' pulls, one right after the other.
Result<void, std::string> run_road_pair(bool small_first) {
  return run_pair<SyncRoadBed>("road", small_first, &SyncRoadBed::push_pass,
                               &SyncRoadBed::new_device_pull);
}

// Runs a pair per iteration, the even ones starting with the small vault; the case's time is
// that of the pairs with the making of their vaults.
template <class RunPair>
void growth_case(benchmark::State& state, const std::string& road, RunPair&& run_pair) {
  bool small_first = true;
  for (auto _ : state) {
    auto ran = run_pair(small_first);
    if (!ran.ok())
      return state.SkipWithError(ran.error().c_str());
    small_first = !small_first;
  }
  for (const Measure& m : kMeasures) {
    const auto median = g_samples.median(sample_name(road, m.key, "exponent"));
    state.counters[std::string(m.key) + "_exp"] = median.value_or(0);
  }
}

void BM_VaultBookkeepingGrowth(benchmark::State& state) {
  growth_case(state, "bookkeeping", run_bookkeeping_pair);
}
BENCHMARK(BM_VaultBookkeepingGrowth)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultSyncGrowth(benchmark::State& state) {
  growth_case(state, "road", run_road_pair);
}
BENCHMARK(BM_VaultSyncGrowth)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_road(const std::string& road, const char* title) {
  const std::size_t pairs = g_samples.count(sample_name(road, "whole", "exponent"));
  if (pairs == 0)
    return;
  std::printf(
      "%s from %d to %d items, %zu pairs: median times and the median of the pairs' exponents "
      "(least, most); goal: at most 1.05\n",
      title, kSmall, kLarge, pairs);
  for (const Measure& m : kMeasures) {
    const auto name = [&](const char* what) { return sample_name(road, m.key, what); };
    std::printf("  %-9s %8.1f -> %8.1f ms, exponent %.3f (%.3f, %.3f)\n", m.key,
                g_samples.median(name("small")).value_or(0),
                g_samples.median(name("large")).value_or(0),
                g_samples.median(name("exponent")).value_or(0),
                g_samples.least(name("exponent")).value_or(0),
                g_samples.most(name("exponent")).value_or(0));
  }
}

void print_growth() {
  print_road("bookkeeping", "vault bookkeeping, the two sizes by turns");
  print_road("road", "whole sync road, the pushes by turns");
}

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  return qm::bench::run_then_print(argc, argv, qm::bench::print_growth);
}
