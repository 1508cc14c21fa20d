// Master-password derivation with the parameters of new vaults (ours), beside the reference
// `argon2` program on the same password, salt and parameters, and whole unlocks of vaults of
// 10,000 and 40,000 items with the same parameters: opening the file, the derivation, opening
// the wrapped Vault Key and building the index. The program's time includes starting the
// process, which is small beside 256 MiB and three passes. BM_UnlockWithKey is the same unlock
// without the derivation (the key handed over): the unlock's own work alone.
//
// BM_KdfLibargon2Defaults is the same derivation through libargon2's one-call function, which
// takes its memory with malloc in pages of 4 KiB: ours hands it memory on huge pages, and the
// page faults and processor time of each derivation (ours, libargon2's own, the program's) are
// printed beside each other.
//
// At the end, from the medians of every iteration of every repetition: our derivation beside
// the argon2 program, and per vault size the unlock's own share (goal: at most 100 ms), the
// median of the differences between each unlock and a derivation run right beside it (the
// derivation's time moves between runs by more than the unlock adds), beside the median of the
// unlock with the key.
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/crypto/kdf.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"
#include "run_samples.h"

namespace {

using namespace qm::core;

constexpr const char* kPassword = "correct horse battery staple";
constexpr const char* kSalt = "quivermarsh-salt";
constexpr int kSizes[] = {10'000, 40'000};

qm::bench::RunSamples g_samples;

std::string unlock_name(std::int64_t items) {
  return "unlock " + std::to_string(items);
}
std::string with_key_name(std::int64_t items) {
  return "unlock with key " + std::to_string(items);
}

// Page faults and processor seconds of this process (or of its waited-for children) so far.
struct Usage {
  double faults = 0;
  double cpu_ms = 0;
};
Usage usage(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {static_cast<double>(u.ru_minflt + u.ru_majflt), ms(u.ru_utime) + ms(u.ru_stime)};
}

// Times `body` under `name` and keeps its page faults and processor time beside it.
// Answers its milliseconds.
template <class Body>
double timed_with_usage(const std::string& name, int who, Body&& body) {
  const Usage before = usage(who);
  const double ms = g_samples.timed(name, body);
  const Usage after = usage(who);
  g_samples.add(name + " faults", after.faults - before.faults);
  g_samples.add(name + " cpu", after.cpu_ms - before.cpu_ms);
  return ms;
}

void BM_KdfMasterSecretDefaults(benchmark::State& state) {
  const SecretKey secret_key;
  const std::string_view salt(kSalt);
  for (auto _ : state) {
    timed_with_usage("kdf", RUSAGE_SELF, [&] {
      auto secret = kdf_master_secret(kPassword, secret_key, as_bytes(salt), kKdfDefaults);
      if (!secret.ok())
        state.SkipWithError("derivation failed");
      benchmark::DoNotOptimize(secret);
    });
  }
}
BENCHMARK(BM_KdfMasterSecretDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_KdfLibargon2Defaults(benchmark::State& state) {
  const KdfParams p = kKdfDefaults;
  const std::string_view password(kPassword);
  const std::string_view salt(kSalt);
  std::uint8_t out[32];
  for (auto _ : state) {
    timed_with_usage("libargon2", RUSAGE_SELF, [&] {
      if (argon2id_hash_raw(p.t, p.m_kib, p.p, password.data(), password.size(), salt.data(),
                            salt.size(), out, sizeof out) != ARGON2_OK)
        state.SkipWithError("derivation failed");
      benchmark::DoNotOptimize(out);
    });
  }
}
BENCHMARK(BM_KdfLibargon2Defaults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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
  for (auto _ : state) {
    timed_with_usage("argon2", RUSAGE_CHILDREN, [&] {
      if (qm::test::run_program(argv, {}, kPassword).exit_code != 0)
        state.SkipWithError("the argon2 program did not run");
    });
  }
}
BENCHMARK(BM_Argon2ProgramDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A vault of API keys made with the default parameters, kept for every iteration.
struct UnlockFixture {
  qm::test::TempDir dir;
  std::optional<SecretKey> secret_key;
  std::optional<Key32> vault_key;
  bool ok = false;

  explicit UnlockFixture(int items) {
    auto created = vault_create(dir / "vault.db", std::nullopt, kPassword, kKdfDefaults, false);
    if (!created.ok())
      return;
    Vault& vault = created->vault;
    ok = run_in_transaction(vault.db(), [&]() -> DbResult<void> {
           for (int i = 0; i < items; ++i) {
             QM_TRY(vault_create_item(vault, ItemType::kApiKey,
                                      {{"name", "key " + std::to_string(i)},
                                       {"provider", "openai"},
                                       {"key", "sk-" + std::string(48, 'a' + i % 26)},
                                       {"notes", std::string(120, 'n')}}));
           }
           return {};
         }).ok();
    auto key = vault_unlocked_key(vault);
    ok = ok && key.ok();
    if (ok)
      vault_key.emplace((*key)->clone());
    secret_key.emplace(std::move(created->secret_key));
  }
};

UnlockFixture& fixture(std::int64_t items) {
  static std::map<std::int64_t, std::unique_ptr<UnlockFixture>> made;
  auto& slot = made[items];
  if (!slot)
    slot = std::make_unique<UnlockFixture>(static_cast<int>(items));
  return *slot;
}

// Opens the fixture's vault and unlocks it with `unlock` once per iteration, each timed under
// the name; the unlocked vault is released outside the timing. `beside(before)` runs untimed
// before and after each unlock, and `timed(ms)` hears each unlock's time.
template <class Unlock, class Beside = void (*)(bool), class Timed = void (*)(double)>
void unlock_case(
    benchmark::State& state, const std::string& name, Unlock&& unlock,
    Beside&& beside = [](bool) {}, Timed&& timed = [](double) {}) {
  UnlockFixture& f = fixture(state.range(0));
  if (!f.ok)
    return state.SkipWithError("vault not made");
  for (auto _ : state) {
    state.PauseTiming();
    beside(true);
    state.ResumeTiming();
    bool unlocked = false;
    // Released after the timing: locking (freeing the index) is not part of the unlock.
    std::optional<DbResult<Vault>> vault;
    const double ms = timed_with_usage(name, RUSAGE_SELF, [&] {
      vault.emplace(vault_open(f.dir / "vault.db"));
      unlocked = vault->ok() && unlock(**vault, f).ok();
    });
    state.PauseTiming();
    vault.reset();
    beside(false);
    timed(ms);
    state.ResumeTiming();
    if (!unlocked)
      return state.SkipWithError("unlock failed");
  }
}

// Each unlock is paired with a derivation of its own, right before or right after it, taking
// turns: the derivation's time moves by tens of milliseconds from one run to the next, more than
// the unlock's own work, so only the difference within a pair says what the unlock adds to it.
void BM_UnlockVault(benchmark::State& state) {
  const std::string name = unlock_name(state.range(0));
  const std::string_view salt(kSalt);
  std::size_t pairs = 0;
  double derivation_ms = 0;
  const auto derive = [&] {
    const SecretKey secret_key;
    derivation_ms = g_samples.timed(name + " derivation", [&] {
      auto secret = kdf_master_secret(kPassword, secret_key, as_bytes(salt), kKdfDefaults);
      if (!secret.ok())
        state.SkipWithError("derivation failed");
      benchmark::DoNotOptimize(secret);
    });
  };
  unlock_case(
      state, name,
      [&](Vault& vault, const UnlockFixture& f) {
        return vault_unlock_with_password(vault, kPassword, *f.secret_key);
      },
      [&](bool before) {
        if (before == (pairs % 2 == 0))
          derive();
      },
      [&](double unlock_ms) {
        g_samples.add(name + " own", unlock_ms - derivation_ms);
        ++pairs;
      });
}
BENCHMARK(BM_UnlockVault)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

void BM_UnlockWithKey(benchmark::State& state) {
  unlock_case(state, with_key_name(state.range(0)), [](Vault& vault, const UnlockFixture& f) {
    return vault_unlock_with_key(vault, f.vault_key->clone());
  });
}
BENCHMARK(BM_UnlockWithKey)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

void print_ratios() {
  const auto kdf = g_samples.median("kdf");
  if (const auto ratio = g_samples.ratio("kdf", "argon2")) {
    std::printf(
        "derivation: ours %.1f ms, argon2 program %.1f ms, ratio %.3f (goal <= 0.8), processor "
        "time ratio %.3f, libargon2's own allocation / argon2 program %.3f (medians of %zu and "
        "%zu)\n",
        *kdf, *g_samples.median("argon2"), *ratio,
        g_samples.ratio("kdf cpu", "argon2 cpu").value_or(0),
        g_samples.ratio("libargon2", "argon2").value_or(0), g_samples.count("kdf"),
        g_samples.count("argon2"));
  }
  std::vector<std::string> names = {"kdf", "libargon2", "argon2"};
  for (const int items : kSizes) {
    names.push_back(unlock_name(items));
    names.push_back(with_key_name(items));
  }
  for (const std::string& n : names) {
    const char* name = n.c_str();
    if (const auto ms = g_samples.median(n)) {
      std::printf("%s: %.1f ms, %.0f page faults, %.1f processor ms (medians of %zu)\n", name, *ms,
                  g_samples.median(n + " faults").value_or(0),
                  g_samples.median(n + " cpu").value_or(0), g_samples.count(n));
    }
  }
  for (const int items : kSizes) {
    const std::string name = unlock_name(items);
    const auto own = g_samples.median(name + " own");
    if (!own)
      continue;
    std::printf(
        "unlock of %d items: %.1f ms beside its own derivations' %.1f ms: own share %.1f ms "
        "(goal <= 100; median of %zu pairs' differences, least %.1f, most %.1f), with the key "
        "alone %.1f ms (median of %zu)\n",
        items, g_samples.median(name).value_or(0),
        g_samples.median(name + " derivation").value_or(0), *own, g_samples.count(name + " own"),
        g_samples.least(name + " own").value_or(0), g_samples.most(name + " own").value_or(0),
        g_samples.median(with_key_name(items)).value_or(0), g_samples.count(with_key_name(items)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_then_print(argc, argv, print_ratios);
}
