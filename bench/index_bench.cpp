// Item index over 10,000 items of mixed types: building it at unlock (without the password
// derivation), listing, and a search for a word that 1% of the items carry; beside it the naive
// search that decrypts every row and matches the bodies.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/testing/temp_dir.h"
#include "test_vault.h"

namespace {

using namespace qm::core;
using json = nlohmann::json;

constexpr int kItems = 10000;

struct Fixture {
  qm::test::TempDir dir;
  std::optional<qm::test::TestVault> tv;

  Fixture() {
    tv.emplace(qm::test::make_test_vault(dir / "vault.db"));
    Vault& v = tv->vault;
    // One transaction for the whole fill, so the set-up does not wait for 10,000 syncs.
    (void)run_in_transaction(v.db(), [&]() -> DbResult<void> {
      for (int i = 0; i < kItems; ++i) {
        const std::string word = i % 100 == 0 ? "marshmallow" : "item";
        json body;
        ItemType type;
        switch (i % 3) {
          case 0:
            type = ItemType::kApiKey;
            body = {{"name", word + " key " + std::to_string(i)},
                    {"key", "sk-proj-abcdefghijklmnopqrstuvwxyz" + std::to_string(i)},
                    {"provider", "openai"},
                    {"tags", {"work", "ai"}}};
            break;
          case 1:
            type = ItemType::kNote;
            body = {{"title", "Note " + word + " " + std::to_string(i)},
                    {"format", "plain"},
                    {"body", std::string(400, 'x')}};
            break;
          default:
            type = ItemType::kSshKey;
            body = {{"name", "Server " + word + " " + std::to_string(i)},
                    {"algorithm", "ssh-ed25519"},
                    {"fingerprint", "SHA256:abcdefghijkl"},
                    {"private_key", std::string(400, 'k')}};
        }
        QM_TRY(vault_create_item(v, type, body));
      }
      return {};
    });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_IndexBuild(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (!vault_build_index(f.tv->vault, f.tv->key.clone()).ok())
      state.SkipWithError("build failed");
  }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_ListAll(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(vault_list_summaries(f.tv->vault, std::nullopt));
}
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond);

void BM_SearchOnePercent(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t found = 0;
  for (auto _ : state) {
    auto result = vault_search(f.tv->vault, "marshmallow");
    found = result->size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchOnePercent)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("median",
                        [](const std::vector<double>& v) {
                          std::vector<double> s = v;
                          std::sort(s.begin(), s.end());
                          return s[s.size() / 2];
                        })
    ->Repetitions(5);

// The baseline: read and decrypt every row, then match the search text of each.
void BM_SearchNaiveSqlScan(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto items = vault_list_items(f.tv->vault, f.tv->key);
    std::size_t found = 0;
    const auto terms = item_search_terms("marshmallow");
    for (const Item& item : *items)
      if (item_type_in_all(item.type) && !item.deleted &&
          item_search_match(terms, item_summary_text(item)))
        ++found;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchNaiveSqlScan)->Unit(benchmark::kMillisecond);

}  // namespace
