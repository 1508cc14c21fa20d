// The encrypted file store beside age: random content of 64 MiB, 256 MiB and 1 GiB, as files of
// at most 200 MiB (the import's own limit), imported through `file_import` into an unlocked vault
// and read back whole with `file_content_load`, against Debian's `age` encrypting the same files
// to an X25519 recipient and decrypting them, each file one whole `age` process, in the same
// temporary folder in the same run. Each case reports bytes per second; the goal is an import and
// a read-back each at least twice age's encryption and decryption. The import flushes every blob
// to the disk before its item is stored, which age does not do; age followed by sync(1) of its
// output is timed too, the same work made durable, and dd copying the files with a flush, the
// disk's own pace for durable writes.
#include <benchmark/benchmark.h>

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
#include "vault_test_bed.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::app;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kMaxFile = 200 * kMiB;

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

void BM_QmImport(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (auto _ : state) {
    state.PauseTiming();
    auto bed = std::make_unique<testbed::VaultTestBed>();
    bed->install_prepared(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(import_all(*bed, o));
    state.PauseTiming();
    bed.reset();  // the vault and its blobs go with the bed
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
    for (const auto& id : ids) {
      auto content = file_content_load(bed.state(), id, core::ContentPart::kFile);
      check(content.ok(), "read back");
      benchmark::DoNotOptimize(content->view().data());
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

void BM_AgeEncrypt(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (auto _ : state)
    for (const auto& f : o.files())
      run("/usr/bin/age", {"-r", o.recipient(), "-o", o.beside(f, ".age").string(), f.string()});
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

// age leaves its output to the system to write out; the import waits for its blobs to reach the
// disk. The same encryption followed by sync(1) of the output is the durable equivalent.
void BM_AgeEncryptFlushed(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (auto _ : state)
    for (const auto& f : o.files()) {
      const std::string out = o.beside(f, ".age").string();
      run("/usr/bin/age", {"-r", o.recipient(), "-o", out, f.string()});
      run("/usr/bin/sync", {out});
    }
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

// The same bytes copied and flushed by dd, nothing else: how fast this disk takes durable writes,
// which bounds any import that waits for them.
void BM_DdCopyFlushed(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (auto _ : state)
    for (const auto& f : o.files())
      run("/usr/bin/dd", {"if=" + f.string(), "of=" + o.beside(f, ".copy").string(), "bs=4M",
                          "conv=fsync", "status=none"});
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

void BM_AgeDecrypt(benchmark::State& state) {
  const Originals& o = originals(total_of(state));
  for (const auto& f : o.files())
    run("/usr/bin/age", {"-r", o.recipient(), "-o", o.beside(f, ".age").string(), f.string()});
  for (auto _ : state)
    for (const auto& f : o.files())
      run("/usr/bin/age", {"-d", "-i", o.key().string(), "-o", o.beside(f, ".out").string(),
                           o.beside(f, ".age").string()});
  state.SetBytesProcessed(std::int64_t(state.iterations() * o.total()));
}

// Total sizes in MiB: one file, two files, and the whole gibibyte as six.
#define QM_FILE_STORE_SIZES(bm) \
  BENCHMARK(bm)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()

QM_FILE_STORE_SIZES(BM_QmImport);
QM_FILE_STORE_SIZES(BM_AgeEncrypt);
QM_FILE_STORE_SIZES(BM_AgeEncryptFlushed);
QM_FILE_STORE_SIZES(BM_DdCopyFlushed);
QM_FILE_STORE_SIZES(BM_QmReadBack);
QM_FILE_STORE_SIZES(BM_AgeDecrypt);

}  // namespace
