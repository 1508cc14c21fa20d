// The encrypted file store beside age and dd: random content of 64 MiB, 256 MiB and 1 GiB, as
// files of at most 200 MiB (the import's own limit), imported through `file_import` into an
// unlocked vault and read back whole with `file_content_load`, against Debian's `age`
// encrypting the same files to an X25519 recipient and decrypting them, each file one whole
// `age` process, in the same temporary folder in the same run. The import flushes every blob to
// the disk before its item is stored, which age does not do: age followed by sync(1) of its
// output is the same work made durable, and dd copying the files with conv=fsync is the disk's
// own pace for durable writes, which bounds any import that waits for them.
//
// Each case reports bytes per second. The import, dd and age run as triples, one right after
// the other (the disk's and the machine's pace change several times over from one repetition to
// the next): at the end, per size, the median of the triples' ratios import / dd (goal: at most
// 1.15) with dd's own spread, and age / import (goal on tmpfs, TMPDIR=/dev/shm: at least 1.2);
// then the ratios of the medians over every iteration of every repetition: the import's time
// beside age followed by sync (goal: below 1), how many times as fast as age alone the import is,
// and how many times as fast as age's decryption the read-back is (goal: at least 2). The first
// line says whether the folder is on tmpfs.
#include <benchmark/benchmark.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qm/app/files/file_content.h"
#include "qm/core/crypto/random.h"
#include "qm/gitops/process_run.h"
#include "qm/testing/temp_dir.h"
#include "run_samples.h"
#include "vault_test_bed.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::app;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kMaxFile = 200 * kMiB;
constexpr std::int64_t kSizesMiB[] = {64, 256, 1024};

// Every iteration's time of every case, by case and size.
bench::RunSamples g_samples;
// The import's, dd's and age's milliseconds of every triple taken one right after the other, by
// size.
struct Triple {
  double import_ms = 0;
  double dd_ms = 0;
  double age_ms = 0;
};
std::map<std::int64_t, std::vector<Triple>> g_triples;
// Triples in every repetition: with the disk's pace as changeable as it is, fewer say little.
constexpr benchmark::IterationCount kTriplesPerRepetition = 11;

std::string sample_name(const char* what, std::int64_t mib) {
  return std::string(what) + " " + std::to_string(mib);
}

// Keeps the time of one iteration's work under the case's name for this size.
template <class Body>
void timed(const benchmark::State& state, const char* what, Body&& body) {
  g_samples.timed(sample_name(what, state.range(0)), std::forward<Body>(body));
}

void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "file store bench set-up failed: %s\n", what.c_str());
    std::abort();
  }
}

gitops::RunOutput run(const std::string& program, std::vector<std::string> args) {
  gitops::SpawnRequest r;
  r.program = program;
  r.args = std::move(args);
  r.env = gitops::Environment::inherited();
  auto out = gitops::run_program(std::move(r), {});
  check(out.ok() && out->status.success(), program + " failed");
  return std::move(*out);
}

// The random originals of one total size, the age key pair, and the folder everything goes in.
class Originals {
 public:
  explicit Originals(std::uint64_t total) : total_(total) {
    std::vector<std::uint8_t> block(4 * kMiB);
    for (std::uint64_t left = total, n = 0; left > 0; ++n) {
      const std::uint64_t size = std::min(left, kMaxFile);
      const fs::path path = dir_.path() / ("original-" + std::to_string(n) + ".bin");
      std::ofstream out(path, std::ios::binary);
      for (std::uint64_t written = 0; written < size;) {
        const std::size_t part = std::min<std::uint64_t>(block.size(), size - written);
        check(core::random_fill(std::span(block.data(), part)).ok(), "random content");
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(part));
        written += part;
      }
      check(out.good(), "writing " + path.string());
      out.close();
      files_.push_back(path);
      left -= size;
    }
    // On disk before anything is timed: their write-back would otherwise compete with the first
    // case's flushes.
    std::vector<std::string> sync_args;
    for (const auto& f : files_)
      sync_args.push_back(f.string());
    run("/usr/bin/sync", sync_args);
    key_ = dir_.path() / "age.key";
    run("/usr/bin/age-keygen", {"-o", key_.string()});
    recipient_ = run("/usr/bin/age-keygen", {"-y", key_.string()}).out;
    while (!recipient_.empty() && (recipient_.back() == '\n' || recipient_.back() == '\r'))
      recipient_.pop_back();
  }

  std::uint64_t total() const { return total_; }
  const std::vector<fs::path>& files() const { return files_; }
  const fs::path& key() const { return key_; }
  const std::string& recipient() const { return recipient_; }
  fs::path beside(const fs::path& file, const std::string& suffix) const {
    return dir_.path() / (file.filename().string() + suffix);
  }

 private:
  test::TempDir dir_;
  std::uint64_t total_;
  std::vector<fs::path> files_;
  fs::path key_;
  std::string recipient_;
};

Originals& originals(std::uint64_t total) {
  static std::map<std::uint64_t, std::unique_ptr<Originals>> made;
  auto& slot = made[total];
  if (!slot)
    slot = std::make_unique<Originals>(total);
  return *slot;
}

// Imports every original into the bed's vault; answers the new items' ids.
std::vector<std::string> import_all(testbed::VaultTestBed& bed, const Originals& o) {
  nlohmann::json paths = nlohmann::json::array();
  for (const auto& f : o.files())
    paths.push_back(f.string());
  const nlohmann::json args = {
      {"paths", paths},
      {"options", {{"sensitive", false}, {"strip_metadata", false}, {"compress", false}}}};
  const nlohmann::json answer = nlohmann::json::parse(bed.call("file_import", args.dump()));
  check(answer.contains("ok") && answer["ok"].size() == o.files().size(), answer.dump());
  std::vector<std::string> ids;
  for (const auto& r : answer["ok"]) {
    check(r["id"].is_string(), r.dump());
    ids.push_back(r["id"]);
  }
  return ids;
}

std::uint64_t total_of(const benchmark::State& state) {
  return std::uint64_t(state.range(0)) * kMiB;
}

// Every writing case starts from the same state: its former output removed and everything
// flushed (sync) before its timing starts, so that no case pays inside its timing for freeing
// the blocks of the one before or for another's write-back.
void flushed_clean_start(const std::vector<fs::path>& former_outputs) {
  for (const auto& f : former_outputs) {
    std::error_code ignored;
    fs::remove(f, ignored);
  }
  run("/usr/bin/sync", {});
}

std::vector<fs::path> outputs_of(const Originals& o, const std::string& suffix) {
  std::vector<fs::path> out;
  for (const auto& f : o.files())
    out.push_back(o.beside(f, suffix));
  return out;
}

// One import into a new vault, the former one (vault file and blobs) removed and flushed first;
// answers its milliseconds.
double timed_import(const Originals& o, std::int64_t mib) {
  auto bed = std::make_unique<testbed::VaultTestBed>();
  bed->install_prepared(true);
  flushed_clean_start({});
  const double ms = g_samples.timed(sample_name("import", mib),
                                    [&] { benchmark::DoNotOptimize(import_all(*bed, o)); });
  bed.reset();  // the vault and its blobs go with the bed
  return ms;
}

// The same bytes copied and flushed by dd, nothing else, from its former copies removed and
// flushed; answers its milliseconds.
double timed_dd(const Originals& o, std::int64_t mib) {
  flushed_clean_start(outputs_of(o, ".copy"));
  return g_samples.timed(sample_name("dd", mib), [&] {
    for (const auto& f : o.files())
      run("/usr/bin/dd", {"if=" + f.string(), "of=" + o.beside(f, ".copy").string(), "bs=4M",
                          "conv=fsync", "status=none"});
  });
}

// age encrypting the same files, from its former output removed and flushed; answers its
// milliseconds. Kept apart from the age case's own samples.
double timed_age(const Originals& o, std::int64_t mib) {
  flushed_clean_start(outputs_of(o, ".age"));
  return g_samples.timed(sample_name("age beside import", mib), [&] {
    for (const auto& f : o.files())
      run("/usr/bin/age", {"-r", o.recipient(), "-o", o.beside(f, ".age").string(), f.string()});
  });
}

// The import, dd and age, one right after the other in every iteration, which of them goes
// first taking turns: the disk's and the machine's pace change several times over between
// repetitions, so only the ratios within a triple say something about the import. Each
// iteration's time is the triple's.
void BM_ImportBesidePeers(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  const std::int64_t mib = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    Triple t;
    const std::size_t turn = g_triples[mib].size() % 3;
    for (std::size_t i = 0; i < 3; ++i) {
      switch ((turn + i) % 3) {
        case 0:
          t.import_ms = timed_import(o, mib);
          break;
        case 1:
          t.dd_ms = timed_dd(o, mib);
          break;
        default:
          t.age_ms = timed_age(o, mib);
      }
    }
    g_triples[mib].push_back(t);
    state.SetIterationTime((t.import_ms + t.dd_ms + t.age_ms) / 1000);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

void BM_QmReadBack(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  testbed::VaultTestBed bed;
  bed.install_prepared(true);
  const std::vector<std::string> ids = import_all(bed, o);
  for (auto _ : state) {
    timed(state, "read-back", [&] {
      for (const auto& id : ids) {
        auto content = file_content_load(bed.state(), id, core::ContentPart::kFile);
        check(content.ok(), "read back");
        benchmark::DoNotOptimize(content->view().data());
      }
    });
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

void BM_AgeEncrypt(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (auto _ : state) {
    flushed_clean_start(outputs_of(o, ".age"));
    timed(state, "age", [&] {
      for (const auto& f : o.files())
        run("/usr/bin/age", {"-r", o.recipient(), "-o", o.beside(f, ".age").string(), f.string()});
    });
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

// age followed by sync(1) of its output: the same encryption made durable.
void BM_AgeEncryptFlushed(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (auto _ : state) {
    flushed_clean_start(outputs_of(o, ".age"));
    timed(state, "age+sync", [&] {
      for (const auto& f : o.files()) {
        const std::string out = o.beside(f, ".age").string();
        run("/usr/bin/age", {"-r", o.recipient(), "-o", out, f.string()});
        run("/usr/bin/sync", {out});
      }
    });
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

void BM_AgeDecrypt(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (const auto& f : o.files())
    run("/usr/bin/age", {"-r", o.recipient(), "-o", o.beside(f, ".age").string(), f.string()});
  for (auto _ : state) {
    timed(state, "age -d", [&] {
      for (const auto& f : o.files())
        run("/usr/bin/age", {"-d", "-i", o.key().string(), "-o", o.beside(f, ".out").string(),
                             o.beside(f, ".age").string()});
    });
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

// Total sizes in MiB: one file, two files, and the whole gibibyte as six.
#define QM_FILE_STORE_SIZES(bm)       \
  BENCHMARK(bm)                       \
      ->Arg(kSizesMiB[0])             \
      ->Arg(kSizesMiB[1])             \
      ->Arg(kSizesMiB[2])             \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()

BENCHMARK(BM_ImportBesidePeers)
    ->Arg(kSizesMiB[0])
    ->Arg(kSizesMiB[1])
    ->Arg(kSizesMiB[2])
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kTriplesPerRepetition)
    ->UseManualTime();
QM_FILE_STORE_SIZES(BM_AgeEncrypt);
QM_FILE_STORE_SIZES(BM_AgeEncryptFlushed);
QM_FILE_STORE_SIZES(BM_QmReadBack);
QM_FILE_STORE_SIZES(BM_AgeDecrypt);

bool temporary_folder_on_tmpfs() {
  struct statfs fs {};
  return ::statfs(fs::temp_directory_path().c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// a / b of the medians, or 0 when either case did not run at this size.
double ratio(const char* a, const char* b, std::int64_t mib) {
  return g_samples.ratio(sample_name(a, mib), sample_name(b, mib)).value_or(0);
}

// The case's median at this size, or 0 when it did not run.
double median_ms(const char* what, std::int64_t mib) {
  return g_samples.median(sample_name(what, mib)).value_or(0);
}

// The median of the values with their least and most, as "median (least ..., most ...)".
std::string spread_of(std::vector<double> values) {
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.3f (least %.3f, most %.3f)", *bench::median_of(values),
                *least, *most);
  return text;
}

// Per size, over every triple of the import, dd and age taken together: the medians of the
// triples' own ratios with their least and most, and dd's least, median and most time, the
// disk's own spread.
void print_triples(std::int64_t mib) {
  const std::vector<Triple>& triples = g_triples[mib];
  std::vector<double> import_dd;
  std::vector<double> age_import;
  std::vector<double> dd;
  for (const Triple& t : triples) {
    import_dd.push_back(t.import_ms / t.dd_ms);
    age_import.push_back(t.age_ms / t.import_ms);
    dd.push_back(t.dd_ms);
  }
  const auto [least_dd, most_dd] = std::minmax_element(dd.begin(), dd.end());
  std::printf(
      "%lld MiB, %zu triples (medians of their ratios): import / dd conv=fsync %s, age / "
      "import %s x; dd %.0f / %.0f / %.0f ms (least / median / most, most / least %.2f x)\n",
      static_cast<long long>(mib), triples.size(), spread_of(import_dd).c_str(),
      spread_of(age_import).c_str(), *least_dd, *bench::median_of(dd), *most_dd,
      *most_dd / *least_dd);
}

void print_ratios() {
  std::printf("folder %s: %s\n", fs::temp_directory_path().c_str(),
              temporary_folder_on_tmpfs() ? "tmpfs" : "not tmpfs");
  for (const std::int64_t mib : kSizesMiB) {
    if (!g_triples[mib].empty())
      print_triples(mib);
    if (g_samples.count(sample_name("import", mib)) == 0 &&
        g_samples.count(sample_name("read-back", mib)) == 0)
      continue;
    std::printf(
        "%lld MiB (%zu imports): import / age+sync %.3f, age / import %.3f x (%.0f beside %.0f "
        "ms), age -d / read-back %.3f x (%.0f beside %.0f ms)\n",
        static_cast<long long>(mib), g_samples.count(sample_name("import", mib)),
        ratio("import", "age+sync", mib), ratio("age", "import", mib), median_ms("import", mib),
        median_ms("age", mib), ratio("age -d", "read-back", mib), median_ms("read-back", mib),
        median_ms("age -d", mib));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_then_print(argc, argv, print_ratios);
}
