// Master-password derivation with the parameters of new vaults, beside the reference `argon2`
// program on the same password, salt and parameters, and a whole unlock of a vault of 10,000
// items with the same parameters: opening the file, the derivation, opening the wrapped Vault
// Key and building the index. The program's time includes starting the process, which is small
// beside 256 MiB and three passes. At the end the unlock's own share is printed: the part of
// its time that is not the derivation the argon2 program does alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "qm/core/crypto/kdf.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace {

using namespace qm::core;

constexpr const char* kPassword = "correct horse battery staple";
constexpr const char* kSalt = "quivermarsh-salt";
constexpr int kUnlockItems = 10'000;

std::map<std::string, double> g_mean_ms;

void record(benchmark::State& state, const std::string& name, double seconds) {
  if (state.iterations() > 0)
    g_mean_ms[name] = seconds * 1000 / static_cast<double>(state.iterations());
}

void BM_KdfMasterSecretDefaults(benchmark::State& state) {
  const SecretKey secret_key;
  const std::string_view salt(kSalt);
  for (auto _ : state) {
    auto secret = kdf_master_secret(kPassword, secret_key, as_bytes(salt), kKdfDefaults);
    if (!secret.ok())
      state.SkipWithError("derivation failed");
    benchmark::DoNotOptimize(secret);
  }
}
BENCHMARK(BM_KdfMasterSecretDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Argon2ProgramDefaults(benchmark::State& state) {
  const KdfParams p = kKdfDefaults;
  const std::vector<std::string> argv = {"argon2",
                                         kSalt,
                                         "-id",
                                         "-t",
                                         std::to_string(p.t),
                                         "-k",
                                         std::to_string(p.m_kib),
                                         "-p",
                                         std::to_string(p.p),
                                         "-l",
                                         "32",
                                         "-r"};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto out = qm::test::run_program(argv, {}, kPassword);
    if (out.exit_code != 0)
      state.SkipWithError("the argon2 program did not run");
  }
  record(state, "argon2",
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_Argon2ProgramDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A vault of 10,000 API keys made with the default parameters, kept for every iteration.
struct UnlockFixture {
  qm::test::TempDir dir;
  std::optional<SecretKey> secret_key;
  bool ok = false;

  UnlockFixture() {
    auto created = vault_create(dir / "vault.db", std::nullopt, kPassword, kKdfDefaults, false);
    if (!created.ok())
      return;
    Vault& vault = created->vault;
    ok = run_in_transaction(vault.db(), [&]() -> DbResult<void> {
           for (int i = 0; i < kUnlockItems; ++i) {
             QM_TRY(vault_create_item(vault, ItemType::kApiKey,
                                      {{"name", "key " + std::to_string(i)},
                                       {"provider", "openai"},
                                       {"key", "sk-" + std::string(48, 'a' + i % 26)},
                                       {"notes", std::string(120, 'n')}}));
           }
           return {};
         }).ok();
    secret_key.emplace(std::move(created->secret_key));
  }
};

void BM_UnlockVault10000(benchmark::State& state) {
  static UnlockFixture fixture;
  if (!fixture.ok)
    return state.SkipWithError("vault not made");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto vault = vault_open(fixture.dir / "vault.db");
    if (!vault.ok() || !vault_unlock_with_password(*vault, kPassword, *fixture.secret_key).ok())
      return state.SkipWithError("unlock failed");
  }
  record(state, "unlock",
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_UnlockVault10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const auto argon2 = g_mean_ms.find("argon2");
  const auto unlock = g_mean_ms.find("unlock");
  if (argon2 != g_mean_ms.end() && unlock != g_mean_ms.end() && unlock->second > 0) {
    std::printf("unlock %.1f ms, argon2 program %.1f ms: our own share %.1f%%\n", unlock->second,
                argon2->second, 100 * (unlock->second - argon2->second) / unlock->second);
  }
  benchmark::Shutdown();
  return 0;
}
