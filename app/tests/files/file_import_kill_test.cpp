// A large file import through qm-invoke killed with SIGKILL at a random point of its sealing
// (seen through the blob folder filling), several times over, each run after it unlocking the
// same vault: once the last run has unlocked, no blob file is left that no row names, no row of
// an item that does not exist, and every import that was answered reads back whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "answer_line.h"
#include "invoke_process.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/vault/file_manifest.h"
#include "qm/core/vault/vault.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testbed::ok_of;
using testing::InvokeProcess;

constexpr const char* kImportPassword = "import-kill-password-Zq47";
// 25 chunks: long enough to be cut at any point of its sealing and of the flushes after.
constexpr std::size_t kLargeSize = 100u * 1024 * 1024;
constexpr int kKilledImports = 3;

// Content that differs from chunk to chunk, so that no two blobs are alike.
std::string patterned(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::mt19937 gen(seed);
  for (std::size_t i = 0; i < size; i += 4096)
    bytes[i] = static_cast<char>(gen());
  return bytes;
}

std::size_t files_under(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    n += it->is_regular_file(ec) ? 1 : 0;
  return n;
}

class FileImportKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all);
  }

  fs::path data() const { return home_ / "data" / "quivermarsh"; }
  fs::path blobs() const { return data() / "blobs"; }

  // A new run of qm-invoke over the vault, unlocked.
  std::unique_ptr<InvokeProcess> unlocked_run() {
    auto run = std::make_unique<InvokeProcess>(home_);
    EXPECT_TRUE(
        ok_of(run->call({{"cmd", "unlock_with_password"},
                         {"args", {{"password", kImportPassword}, {"secretKey", secret_key_}}}}))
            .is_null());
    return run;
  }

  // The id of an answered import of one path; empty when the import failed.
  static std::string imported_id(const json& ok) {
    if (!ok.is_array() || ok.size() != 1 || !ok[0]["id"].is_string())
      return {};
    return ok[0]["id"].get<std::string>();
  }

  json import_call(const fs::path& path) const {
    return {
        {"cmd", "file_import"},
        {"args",
         {{"paths", {path.string()}},
          {"options", {{"sensitive", false}, {"strip_metadata", false}, {"compress", false}}}}}};
  }

  test::TempDir home_{"qm-import-kill"};
  std::string secret_key_;
  // Every answered import: its item id and the file it came from.
  std::vector<std::pair<std::string, fs::path>> answered_;
};

TEST_F(FileImportKillTest, AnUnlockAfterAKilledImportLeavesNoBlobWithoutRowAndKeepsAnswered) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 gen(seed);
  const fs::path small = home_ / "small.bin";
  const fs::path large = home_ / "large.bin";
  test::write_file(small, patterned(core::kChunkSize + 12345, seed));
  test::write_file(large, patterned(kLargeSize, seed + 1));
  const std::size_t chunks = (kLargeSize + core::kChunkSize - 1) / core::kChunkSize;

  {
    InvokeProcess first(home_);
    const json kit =
        ok_of(first.call({{"cmd", "create_vault"},
                          {"args", {{"password", kImportPassword}, {"withRecoveryCode", false}}}}));
    secret_key_ = kit.value("secret_key", "");
    ASSERT_FALSE(secret_key_.empty()) << kit.dump();
    const std::string id = imported_id(ok_of(first.call(import_call(small))));
    ASSERT_FALSE(id.empty());
    answered_.emplace_back(id, small);
  }

  for (int round = 0; round < kKilledImports; ++round) {
    auto run = unlocked_run();
    // Cut anywhere from before the first blob to after the last one, flushes included.
    const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, chunks)(gen);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed at " + std::to_string(cut) +
                 " blob files");
    const std::size_t before = files_under(blobs());
    ASSERT_TRUE(run->send(import_call(large)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (files_under(blobs()) < before + cut && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(files_under(blobs()), before + cut) << "the import did not get that far";
    run->kill_now();
    // An answer written before the kill is an import the caller was told of.
    if (const std::string line = run->answer(); !line.empty()) {
      const std::string id = imported_id(ok_of(line));
      if (!id.empty())
        answered_.emplace_back(id, large);
    }
  }
  unlocked_run()->finish();

  // The vault as the runs left it, read on its own.
  auto opened = core::vault_open(data() / "vault.db");
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  core::Vault& vault = *opened;
  const auto key = core::secret_key_from_text(secret_key_);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(core::vault_unlock_with_password(vault, kImportPassword, *key).ok());

  auto orphan_rows = vault.db().prepare(
      "SELECT COUNT(*) FROM blobs b WHERE NOT EXISTS "
      "(SELECT 1 FROM items i WHERE i.id = b.file_item_id)");
  ASSERT_TRUE(orphan_rows.ok());
  ASSERT_TRUE(*orphan_rows->step());
  EXPECT_EQ(*orphan_rows->integer(0), 0) << "rows of items that do not exist";

  std::unordered_set<std::string> named;
  auto rows = vault.db().prepare("SELECT blob_id FROM blobs");
  ASSERT_TRUE(rows.ok());
  while (*rows->step())
    named.insert(*rows->text(0));
  for (const auto& entry : fs::recursive_directory_iterator(blobs())) {
    if (entry.is_regular_file()) {
      EXPECT_TRUE(named.contains(entry.path().filename().string()))
          << entry.path() << " is named by no row";
    }
  }

  for (const auto& [id, source] : answered_) {
    auto manifest = core::file_manifest_load(vault, id, core::ContentPart::kFile);
    ASSERT_TRUE(manifest.ok()) << id << ": " << manifest.error().message();
    auto back = core::file_read_chunks(vault.blob_dir(), *manifest);
    ASSERT_TRUE(back.ok()) << id << ": " << back.error().message();
    EXPECT_TRUE(back->equals(test::bytes_of(test::read_file(source)))) << id;
  }
}

}  // namespace
}  // namespace qm::app
