// Master-password derivation with the parameters of new vaults, beside the reference `argon2`
// program on the same password, salt and parameters. The program's time includes starting the
// process, which is small beside 256 MiB and three passes.
#include <benchmark/benchmark.h>

#include "qm/core/crypto/kdf.h"
#include "qm/testing/program_run.h"

namespace {

constexpr const char* kPassword = "correct horse battery staple";
constexpr const char* kSalt = "quivermarsh-salt";

void BM_KdfMasterSecretDefaults(benchmark::State& state) {
  using namespace qm::core;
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
  const qm::core::KdfParams p = qm::core::kKdfDefaults;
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
  for (auto _ : state) {
    const auto out = qm::test::run_program(argv, {}, kPassword);
    if (out.exit_code != 0)
      state.SkipWithError("the argon2 program did not run");
  }
}
BENCHMARK(BM_Argon2ProgramDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
