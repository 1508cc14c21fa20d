// Fetch of 40 up-to-date working copies: the runner's parallel batch (4 workers) against a
// sequential shell loop of "git fetch" over the same folders, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "qm/gitops/parallel.h"
#include "qm/gitops/process_run.h"
#include "qm/gitops/working_copy.h"
#include "qm/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qm::gitops;

constexpr int kRepos = 40;
constexpr std::size_t kWorkers = 4;

bool run(std::vector<std::string> args, const fs::path& cwd = {}) {
  SpawnRequest r;
  r.program = "/usr/bin/git";
  r.args = std::move(args);
  r.env = Environment::inherited();
  if (!cwd.empty())
    r.cwd = cwd;
  auto out = run_program(std::move(r), {});
  return out.ok() && out->status.success();
}

// 40 clones of one local bare repository, made once per process.
struct Fixture {
  fs::path root;
  std::vector<fs::path> clones;
  std::string loop_script;

  Fixture() {
    root = qm::test::make_temp_dir("fetch-bench");
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    const fs::path bare = root / "remote.git";
    const fs::path author = root / "author";
    run({"init", "-q", "--bare", bare.string()});
    run({"init", "-q", author.string()});
    run({"-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "--allow-empty", "-m", "x"},
        author);
    run({"push", "-q", bare.string(), "HEAD:refs/heads/main"}, author);
    loop_script = "set -e\n";
    for (int i = 0; i < kRepos; ++i) {
      const fs::path c = root / ("clone" + std::to_string(i));
      run({"clone", "-q", "file://" + bare.string(), c.string()});
      clones.push_back(c);
      loop_script += "git -C '" + c.string() + "' fetch --all --prune\n";
    }
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double parallel_fetch() {
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  parallel_run(
      fixture().clones, kWorkers, [](const fs::path& c) { return git_fetch_all(c, {}); },
      [&](std::size_t, const RepoOutcome& o) { failed += o.kind != RepoOutcome::Kind::kFetched; });
  if (failed != 0)
    std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double shell_loop_fetch() {
  const auto start = std::chrono::steady_clock::now();
  SpawnRequest r;
  r.program = "/bin/sh";
  r.args = {"-c", fixture().loop_script};
  r.env = Environment::inherited();
  auto out = run_program(std::move(r), {});
  if (!out.ok() || !out->status.success())
    std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FetchParallel4Workers(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    state.SetIterationTime(parallel_fetch());
}
BENCHMARK(BM_FetchParallel4Workers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FetchShellLoop(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    state.SetIterationTime(shell_loop_fetch());
}
BENCHMARK(BM_FetchShellLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Both in one iteration, so load on the machine affects them alike; "ratio" is loop / parallel
// (goal: at least 3).
void BM_FetchRatio(benchmark::State& state) {
  fixture();
  double parallel = 0, loop = 0;
  for (auto _ : state) {
    parallel += parallel_fetch();
    loop += shell_loop_fetch();
  }
  state.counters["ratio"] = loop / parallel;
}
BENCHMARK(BM_FetchRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
