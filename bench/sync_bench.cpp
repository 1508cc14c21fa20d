// A first sync of 10,000 items to the test account server, then a pull of all of them by a
// second device: items per second of each, and the process's peak resident memory.
//
// The devices keep their sync bookkeeping in memory, so the figures measure the sync pass, the
// HTTP client, the record readers and writers and the server, not the vault's SQLite writes.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "account_server.h"
#include "memory_bookkeeping.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/sync_pass.h"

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
  request.kdf_params = KdfParams{KdfAlg::kArgon2id, 65536, 1, 1};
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

}  // namespace
}  // namespace qm::core::sync
