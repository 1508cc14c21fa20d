// Fetch of up-to-date working copies through the program's own batch (`repo_run` with 4
// workers: the hub's running markers, the progress events, the status read that comes with each
// fetch) against what a user would type instead, over the same folders in the same run, for 10,
// 20 and 40 repositories: the parallel shell line `xargs -P 4 git fetch` (as many at once as the
// batch's workers: its natural anchor) and a sequential shell loop of "git fetch". Each clone has
// "main" checked out, tracking "origin/main", so the status reads a branch and its upstream as a
// user's clone has them. BM_FetchRatio runs the three back to back in each iteration, each first
// in turn, so that the machine's load touches them alike; each repetition's counters are the
// medians of its own iterations, and at the end the medians over every iteration of every
// repetition of xargs time / batch time (goal: at least 1 at every size) and loop time / batch
// time are printed per size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qm/app/repos/repo_commands.h"
#include "qm/app/repos/repo_services.h"
#include "qm/core/vault/item_store.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/gitops/process_run.h"
#include "qm/testing/temp_dir.h"
#include "run_samples.h"
#include "vault_test_bed.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::app;

constexpr std::uint32_t kWorkers = 4;

bool git(std::vector<std::string> args, const fs::path& cwd = {}) {
  gitops::SpawnRequest r;
  r.program = "/usr/bin/git";
  r.args = std::move(args);
  r.env = gitops::Environment::inherited();
  if (!cwd.empty())
    r.cwd = cwd;
  auto out = gitops::run_program(std::move(r), {});
  return out.ok() && out->status.success();
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fetch bench set-up failed: %s\n", what);
    std::abort();
  }
}

// Clones of one local bare repository, each a git_repo item of an unlocked vault with this
// device's local path, and the repository services registered as the program registers them.
class Fleet {
 public:
  explicit Fleet(int count)
      : services_(RepoDeps{.state = bed_.state(),
                           .hub = hub_,
                           .events = bed_.backend().events(),
                           .notifier = *bed_.backend().states().find<ChangeNotifier>(),
                           .states = bed_.backend().states(),
                           .dialogs = dialogs_,
                           .log = bed_.log(),
                           .home = [this] { return root_.path(); }}) {
    bed_.install_prepared(true);
    StateRegistry& states = bed_.backend().states();
    states.manage<RepoHub>(hub_);
    states.manage<RepoSignals>(hub_);
    states.manage<RepoServices>(services_);
    check(bed_.state().with_settings([](Settings& s) { s.repo_concurrency = kWorkers; }).ok(),
          "settings");

    const fs::path bare = root_.path() / "remote.git";
    const fs::path author = root_.path() / "author";
    check(git({"init", "-q", "--bare", "--initial-branch=main", bare.string()}), "bare repository");
    check(git({"init", "-q", "--initial-branch=main", author.string()}), "author repository");
    check(git({"-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "--allow-empty", "-m",
               "x"},
              author),
          "commit");
    check(git({"push", "-q", bare.string(), "HEAD:refs/heads/main"}, author), "push");
    loop_script_ = "set -e\n";
    std::string folders;
    for (int i = 0; i < count; ++i) {
      const fs::path clone = root_.path() / ("clone" + std::to_string(i));
      const std::string url = "file://" + bare.string();
      check(git({"clone", "-q", url, clone.string()}), "clone");
      add_item("repo" + std::to_string(i), url, clone);
      loop_script_ += "git -C '" + clone.string() + "' fetch --all --prune\n";
      folders += "'" + clone.string() + "' ";
    }
    // xargs exits non-zero when any of its fetches failed.
    xargs_script_ = "printf '%s\\n' " + folders + "| xargs -P " + std::to_string(kWorkers) +
                    " -I{} git -C {} fetch --all --prune\n";
  }

  // One fetch batch over every repository; every one must be fetched.
  double batch_seconds() {
    const auto start = std::chrono::steady_clock::now();
    auto summary = repo_run(std::ref(services_), Op::kFetch, std::nullopt, std::nullopt);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    check(summary.ok() && summary->failed == 0 && summary->skipped == 0, "fetch batch");
    bed_.backend().events().take();
    return seconds;
  }

  double loop_seconds() { return shell_seconds(loop_script_, "shell loop"); }
  double xargs_seconds() { return shell_seconds(xargs_script_, "xargs line"); }

 private:
  void add_item(const std::string& name, const std::string& url, const fs::path& clone) {
    nlohmann::json data = {{"name", name}, {"url", url}};
    auto answer = nlohmann::json::parse(
        bed_.call("create_item", nlohmann::json{{"itemType", "git_repo"}, {"data", data}}.dump()));
    check(answer.contains("ok"), "repository item");
    const std::string id = answer["ok"]["id"].get<std::string>();
    check(bed_.state()
              .with_vault([&](core::Vault& v) {
                return core::device_local_set(v, id, "local_path", clone.string());
              })
              .ok(),
          "local path");
  }

  double shell_seconds(const std::string& script, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    gitops::SpawnRequest r;
    r.program = "/bin/sh";
    r.args = {"-c", script};
    r.env = gitops::Environment::inherited();
    auto out = gitops::run_program(std::move(r), {});
    check(out.ok() && out->status.success(), what);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  qm::test::TempDir root_{"fetch-bench"};
  testbed::VaultTestBed bed_;
  framework::MemoryDialogs dialogs_;
  RepoHub hub_;
  RepoServices services_;
  std::string loop_script_;
  std::string xargs_script_;
};

Fleet& fleet(int count) {
  static std::map<int, std::unique_ptr<Fleet>> fleets;
  auto& slot = fleets[count];
  if (!slot) {
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    slot = std::make_unique<Fleet>(count);
  }
  return *slot;
}

constexpr int kSizes[] = {10, 20, 40};

// Every case runs over the same fleet sizes.
void over_sizes(benchmark::internal::Benchmark* b) {
  for (const int count : kSizes)
    b->Arg(count);
}

// A case timing one way of fetching, five iterations per size.
void timed_case(benchmark::internal::Benchmark* b) {
  b->Apply(over_sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

// One way of fetching the whole fleet, timed per iteration.
void time_way(benchmark::State& state, double (Fleet::*way)()) {
  Fleet& f = fleet(static_cast<int>(state.range(0)));
  for (auto _ : state)
    state.SetIterationTime((f.*way)());
}

void BM_RepoRunFetch(benchmark::State& state) {
  time_way(state, &Fleet::batch_seconds);
}
void BM_ShellLoopFetch(benchmark::State& state) {
  time_way(state, &Fleet::loop_seconds);
}
void BM_XargsFetch(benchmark::State& state) {
  time_way(state, &Fleet::xargs_seconds);
}
BENCHMARK(BM_RepoRunFetch)->Apply(timed_case);
BENCHMARK(BM_ShellLoopFetch)->Apply(timed_case);
BENCHMARK(BM_XargsFetch)->Apply(timed_case);

bench::RunSamples g_samples;

// The three ways of one iteration, run in the order that starts at `first`.
struct Trio {
  double batch = 0, xargs = 0, loop = 0;
};
Trio run_trio(Fleet& f, int first) {
  Trio t;
  for (int k = 0; k < 3; ++k) {
    switch ((first + k) % 3) {
      case 0:
        t.batch = f.batch_seconds();
        break;
      case 1:
        t.xargs = f.xargs_seconds();
        break;
      default:
        t.loop = f.loop_seconds();
    }
  }
  return t;
}

void BM_FetchRatio(benchmark::State& state) {
  Fleet& f = fleet(static_cast<int>(state.range(0)));
  const std::string n = std::to_string(state.range(0));
  bench::RunSamples own;  // this repetition's alone, for its counters
  int first = 0;
  for (auto _ : state) {
    const Trio t = run_trio(f, first);
    first = (first + 1) % 3;
    for (bench::RunSamples* samples : {&g_samples, &own}) {
      samples->add("xargs ratio " + n, t.xargs / t.batch);
      samples->add("loop ratio " + n, t.loop / t.batch);
      samples->add("batch " + n, t.batch * 1000);
      samples->add("xargs " + n, t.xargs * 1000);
      samples->add("loop " + n, t.loop * 1000);
    }
  }
  state.counters["xargs_ratio"] = own.median("xargs ratio " + n).value_or(0);
  state.counters["loop_ratio"] = own.median("loop ratio " + n).value_or(0);
}
BENCHMARK(BM_FetchRatio)->Apply(over_sizes)->Unit(benchmark::kMillisecond)->Iterations(6);

void print_ratios() {
  for (const int count : kSizes) {
    const std::string n = std::to_string(count);
    const auto xargs = g_samples.median("xargs ratio " + n);
    const auto loop = g_samples.median("loop ratio " + n);
    if (!xargs || !loop)
      continue;
    std::printf(
        "%d repositories: batch %.0f ms, xargs -P %u %.0f ms, loop %.0f ms; xargs / batch %.2f "
        "(goal >= 1), loop / batch %.2f (medians of %zu iterations)\n",
        count, *g_samples.median("batch " + n), kWorkers, *g_samples.median("xargs " + n),
        *g_samples.median("loop " + n), *xargs, *loop, g_samples.count("xargs ratio " + n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_then_print(argc, argv, print_ratios);
}
