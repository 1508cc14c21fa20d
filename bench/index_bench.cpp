// The item index over vaults of 5,000, 10,000 and 40,000 items of mixed types (the argument):
// building it at unlock (without the password derivation), listing, and a search for a word that
// 1% of the items carry, each of which should grow at most linearly with the vault; beside the
// search the naive one that decrypts every row and matches the bodies. One item update and one
// move to the trash should cost the same at every size. Each case runs five times and only its
// median is printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checked_run.h"
#include "growth_exponent.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/testing/temp_dir.h"
#include "test_vault.h"

namespace {

using namespace qm::core;
using json = nlohmann::json;

constexpr int kRepetitions = 5;

struct Fixture {
  qm::test::TempDir dir;
  std::optional<qm::test::TestVault> tv;
  std::vector<std::string> ids;

  explicit Fixture(int items) {
    tv.emplace(qm::test::make_test_vault(dir / "vault.db"));
    Vault& v = tv->vault;
    // The commit's disk flush costs the same at every size; without it the update and trash
    // cases show what depends on the vault's size.
    (void)v.db().exec("PRAGMA synchronous = NORMAL");
    // One transaction for the whole fill, so the set-up does not wait for a flush per item.
    (void)run_in_transaction(v.db(), [&]() -> DbResult<void> {
      for (int i = 0; i < items; ++i) {
        QM_TRY_ASSIGN(const ItemSummary s, vault_create_item(v, type_of(i), body_of(i)));
        ids.push_back(s.id);
      }
      return {};
    });
  }

  static ItemType type_of(int i) {
    const ItemType types[] = {ItemType::kApiKey, ItemType::kNote, ItemType::kSshKey};
    return types[i % 3];
  }

  static json body_of(int i) {
    const std::string word = i % 100 == 0 ? "marshmallow" : "item";
    switch (i % 3) {
      case 0:
        return {{"name", word + " key " + std::to_string(i)},
                {"key", "sk-proj-abcdefghijklmnopqrstuvwxyz" + std::to_string(i)},
                {"provider", "openai"},
                {"tags", {"work", "ai"}}};
      case 1:
        return {{"title", "Note " + word + " " + std::to_string(i)},
                {"format", "plain"},
                {"body", std::string(400, 'x')}};
      default:
        return {{"name", "Server " + word + " " + std::to_string(i)},
                {"algorithm", "ssh-ed25519"},
                {"fingerprint", "SHA256:abcdefghijkl"},
                {"private_key", std::string(400, 'k')}};
    }
  }
};

Fixture& fixture(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[state.range(0)];
  if (!f)
    f = std::make_unique<Fixture>(static_cast<int>(state.range(0)));
  return *f;
}

void BM_IndexBuild(benchmark::State& state) {
  Fixture& f = fixture(state);
  for (auto _ : state) {
    if (!vault_build_index(f.tv->vault, f.tv->key.clone()).ok())
      state.SkipWithError("build failed");
  }
}

void BM_ListAll(benchmark::State& state) {
  Fixture& f = fixture(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(vault_list_summaries(f.tv->vault, std::nullopt));
}

void BM_SearchOnePercent(benchmark::State& state) {
  Fixture& f = fixture(state);
  std::size_t found = 0;
  for (auto _ : state) {
    auto result = vault_search(f.tv->vault, "marshmallow");
    found = result->size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["matches"] = static_cast<double>(found);
}

// The baseline: read and decrypt every row, then match the search text of each.
void BM_SearchNaiveSqlScan(benchmark::State& state) {
  Fixture& f = fixture(state);
  for (auto _ : state) {
    auto items = vault_list_items(f.tv->vault, f.tv->key);
    std::size_t found = 0;
    const auto terms = item_search_terms("marshmallow");
    for (const Item& item : *items)
      if (item_type_in_all(item.type) && !item.deleted &&
          item_search_match(terms, item_search_text(item_summary_text(item))))
        ++found;
    benchmark::DoNotOptimize(found);
  }
}

// An edit of an item in the middle of the index.
void BM_UpdateOne(benchmark::State& state) {
  Fixture& f = fixture(state);
  const std::string& id = f.ids[f.ids.size() / 2];
  int round = 0;
  for (auto _ : state) {
    json body = Fixture::body_of(static_cast<int>(f.ids.size() / 2));
    body["notes"] = "edit " + std::to_string(++round);
    if (!vault_update_item(f.tv->vault, id, body).ok())
      state.SkipWithError("update failed");
  }
}

// Moving an item to the trash; every other round takes it out again, so each round is one move.
void BM_TrashOne(benchmark::State& state) {
  Fixture& f = fixture(state);
  const std::string& id = f.ids[f.ids.size() / 2];
  bool in_trash = false;
  for (auto _ : state) {
    in_trash = !in_trash;
    if (!vault_set_deleted(f.tv->vault, id, in_trash).ok())
      state.SkipWithError("trash failed");
  }
  if (in_trash)
    (void)vault_restore_item(f.tv->vault, id);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(5'000)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_IndexBuild)->Apply(sizes);
BENCHMARK(BM_ListAll)->Apply(sizes);
BENCHMARK(BM_SearchOnePercent)->Apply(sizes);
BENCHMARK(BM_SearchNaiveSqlScan)->Apply(sizes);
BENCHMARK(BM_UpdateOne)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrashOne)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// Prints only the median row of each case's repetitions (the one row of a case run once), and
// every run that stopped with an error (it has no median); keeps the medians for the growth
// printed at the end.
class MedianReporter : public qm::bench::CheckedReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      const bool median =
          run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1;
      if (run.error_occurred || median)
        shown.push_back(run);
      if (!run.error_occurred && median)
        medians_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    if (!shown.empty())
      CheckedReporter::ReportRuns(shown);
  }

  // How each case's median grows from the smallest vault to the largest: the exponent k of
  // time ~ items^k (1 is linear; goal for the list and the search: at most 1.05).
  void print_growth() const {
    for (const char* name : {"BM_IndexBuild", "BM_ListAll", "BM_SearchOnePercent"}) {
      const auto small = medians_.find(std::string(name) + "/5000");
      const auto large = medians_.find(std::string(name) + "/40000");
      if (small == medians_.end() || large == medians_.end() || small->second <= 0)
        continue;
      std::printf("%s: 5,000 to 40,000 items, exponent %.2f\n", name,
                  qm::bench::growth_exponent(small->second, large->second, 8.0));
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions given on the command line win; set here, they would not lengthen the case names.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  bool given = false;
  for (char* arg : args)
    given = given || std::string_view(arg).starts_with("--benchmark_repetitions");
  if (!given)
    args.insert(args.begin() + 1, repetitions.data());
  MedianReporter reporter;
  return qm::bench::run_checked(static_cast<int>(args.size()), args.data(), reporter,
                                [&] { reporter.print_growth(); });
}
