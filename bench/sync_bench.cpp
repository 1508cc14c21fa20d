// Synchronising 10,000 items, three ways, each with items per second and the process's peak
// resident memory (run one benchmark per process for a peak of its own):
// - BM_FirstSyncAndPull: a first sync to the test account server and a pull by a second device,
//   both keeping their bookkeeping in memory: the sync pass, the HTTP client, the records and the
//   server, without the vault's SQLite writes.
// - BM_VaultBookkeeping: the vault side alone: dirty items collected in batches of 500 with their
//   push results recorded, then the same items applied as pulled pages of 500 to a second vault.
// - BM_VaultFirstSyncAndPull: the whole road between two real vault files through the test
//   server: registration, first sync, a new device's login and its pull.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "account_server.h"
#include "memory_bookkeeping.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/sync_pass.h"
#include "qm/core/sync/vault_bookkeeping.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_sync.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"

namespace qm::core::sync {
namespace {

constexpr int kItems = 10'000;
constexpr std::size_t kSealedItemBytes = 400;  // a typical sealed item body

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

SyncClient registered_client(const test::AccountServer& server) {
  RegisterRequest request;
  request.account_id = "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  request.email = "bench@example.org";
  request.auth_key = Key32(std::array<std::uint8_t, 32>{});
  request.kdf_params = qm::test::kCheapKdf;
  request.salt = Bytes(16, 7);
  request.wrapped_vault_key = Bytes(72, 1);
  request.key_check = Bytes(56, 1);
  request.device = {"bench", "linux"};
  const SyncClient anonymous = SyncClient::make(server.base_url()).value();
  auto session = anonymous.request(HttpMethod::kPost, "/v1/auth/register")
                     .json_body(to_json_secret_text(request).value())
                     .send_json(&read_session_response)
                     .value();
  return anonymous.with_token(session.token.view());
}

void BM_FirstSyncAndPull(benchmark::State& state) {
  for (auto _ : state) {
    test::AccountServer server;
    const SyncClient client = registered_client(server);
    test::MemoryBookkeeping writer;
    for (int i = 0; i < kItems; ++i) {
      Bytes sealed(kSealedItemBytes, static_cast<std::uint8_t>(i));
      sealed[0] = 1;
      writer.edit(
          SyncItem{"item-" + std::to_string(i), "AAAAAAAAAAAAAAAAAAAAAA==", sealed, 0, i, false});
    }
    const auto push_start = std::chrono::steady_clock::now();
    // Each pass pushes at most four batches; the first sync takes as many passes as it needs.
    while (writer.dirty_count() > 0) {
      if (!run_sync(client, writer).ok())
        state.SkipWithError("push failed");
    }
    const auto pull_start = std::chrono::steady_clock::now();
    test::MemoryBookkeeping reader;
    auto report = run_sync(client, reader);
    const auto end = std::chrono::steady_clock::now();
    if (!report.ok() || report->pulled != kItems)
      state.SkipWithError("pull failed");
    const double push_s = std::chrono::duration<double>(pull_start - push_start).count();
    const double pull_s = std::chrono::duration<double>(end - pull_start).count();
    state.counters["push_items_per_s"] = kItems / push_s;
    state.counters["pull_items_per_s"] = kItems / pull_s;
    state.counters["peak_rss_mib"] = peak_rss_mib();
  }
}
BENCHMARK(BM_FirstSyncAndPull)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr KdfParams kBenchKdf = qm::test::kCheapKdf;
constexpr const char* kPassword = "bench password";

// An API key body of a typical size.
nlohmann::json api_key_body(int i) {
  return {{"name", "key " + std::to_string(i)},
          {"provider", "openai"},
          {"key", "sk-" + std::string(48, static_cast<char>('a' + i % 26))},
          {"notes", std::string(120, 'n')}};
}

// Inserts the items in one transaction: the set-up, not what is measured.
bool fill(Vault& vault, int count) {
  if (!vault.db().exec("BEGIN").ok())
    return false;
  for (int i = 0; i < count; ++i)
    if (!vault_create_item(vault, ItemType::kApiKey, api_key_body(i)).ok())
      return false;
  return vault.db().exec("COMMIT").ok();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_VaultBookkeeping(benchmark::State& state) {
  for (auto _ : state) {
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
    if (!fill(a, kItems))
      return state.SkipWithError("items not inserted");

    const auto push_start = std::chrono::steady_clock::now();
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

    const auto pull_start = std::chrono::steady_clock::now();
    for (const auto& page : pages)
      if (!vault_apply_pulled(*b, page, page.back().revision).ok())
        return state.SkipWithError("pull failed");
    const double pull_s = seconds_since(pull_start);
    if (b->unlocked()->index.size() != static_cast<std::size_t>(kItems))
      return state.SkipWithError("items missing on the second vault");
    state.counters["collect_push_items_per_s"] = kItems / push_s;
    state.counters["apply_pulled_items_per_s"] = kItems / pull_s;
    state.counters["peak_rss_mib"] = peak_rss_mib();
  }
}
BENCHMARK(BM_VaultBookkeeping)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultFirstSyncAndPull(benchmark::State& state) {
  const DeviceInfo device{"bench", "linux"};
  for (auto _ : state) {
    test::TempDir dir;
    test::AccountServer server;
    const SyncClient anonymous = SyncClient::make(server.base_url()).value();
    auto created = vault_create(dir / "a.db", std::nullopt, kPassword, kBenchKdf, false);
    if (!created.ok() || !fill(created->vault, kItems))
      return state.SkipWithError("vault not created");
    std::mutex mutex_a;
    std::optional<Vault> a(std::move(created->vault));
    auto session = register_account(anonymous, {mutex_a, a}, "bench@example.org", kPassword,
                                    created->secret_key, std::nullopt, device);
    if (!session.ok())
      return state.SkipWithError("registration failed");
    const SyncClient client_a = anonymous.with_token(session->token.view());
    VaultBookkeeping writer({mutex_a, a});

    const auto push_start = std::chrono::steady_clock::now();
    // Each pass pushes at most four batches; the first sync takes as many passes as it needs.
    while (*vault_count_dirty(*a))
      if (!run_sync(client_a, writer).ok())
        return state.SkipWithError("push failed");
    const double push_s = seconds_since(push_start);

    const auto pull_start = std::chrono::steady_clock::now();
    auto login = login_account(anonymous, dir / "b.db", "bench@example.org", kPassword,
                               created->secret_key, device);
    if (!login.ok())
      return state.SkipWithError("login failed");
    std::mutex mutex_b;
    std::optional<Vault> b(std::move(login->first));
    VaultBookkeeping reader({mutex_b, b});
    auto report = run_sync(anonymous.with_token(login->second.token.view()), reader);
    const double pull_s = seconds_since(pull_start);
    if (!report.ok() || report->pulled != kItems)
      return state.SkipWithError("pull failed");
    state.counters["push_items_per_s"] = kItems / push_s;
    state.counters["login_pull_items_per_s"] = kItems / pull_s;
    state.counters["peak_rss_mib"] = peak_rss_mib();
  }
}
BENCHMARK(BM_VaultFirstSyncAndPull)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qm::core::sync
