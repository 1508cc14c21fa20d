// core/tests/test_vault.h — an unlocked vault on a real file without running the password
// derivation: the account row is written with a key check sealed under a random Vault Key, and
// the vault is unlocked with that key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/vault.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/temp_dir.h"
#include "raw_sqlite.h"

namespace qm::test {

inline constexpr const char* kTestAccountId = "0190a3e4-0000-7000-8000-0000000000aa";

struct TestVault {
  core::Vault vault;
  core::Key32 key;
};

inline TestVault make_test_vault(const std::filesystem::path& path,
                                 const char* account_id = kTestAccountId) {
  using namespace qm::core;
  auto db = vault_connect(path);
  EXPECT_TRUE(db.ok());
  Key32 key = *random_key32();
  const Bytes check =
      *envelope_seal(key, aad_label(aad_labels::kKeyCheck), as_bytes(kKeyCheckText));
  EXPECT_TRUE(db_run(*db,
                     "INSERT INTO account (id, kdf_params, salt, wrapped_vault_key, key_check, "
                     "last_password_unlock_at) VALUES (?1, ?2, ?3, ?4, ?5, 0)",
                     account_id, kdf_params_to_json(kKdfDefaults), Bytes(16, 1), Bytes{1}, check)
                  .ok());
  auto vault = vault_open(path);
  EXPECT_TRUE(vault.ok());
  EXPECT_TRUE(vault_unlock_with_key(*vault, key.clone()).ok());
  return TestVault{std::move(*vault), std::move(key)};
}

// The names the vault tests use beside the fixtures, brought in with
// `using namespace test::vault_test_names;`.
namespace vault_test_names {
using json = nlohmann::json;
using VK = core::VaultError::Kind;
using test::raw_exec;
using test::raw_query;
}  // namespace vault_test_names

// A test over one unlocked vault file, whose clock reads `clock_`.
class VaultFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tv_.emplace(make_test_vault(path()));
    vault().set_clock(clock_);
  }
  std::filesystem::path path() const { return dir_ / "vault.db"; }
  core::Vault& vault() { return tv_->vault; }
  const core::Key32& key() const { return tv_->key; }
  std::string query(const std::string& sql) { return raw_query(path(), sql); }
  void exec(const std::string& sql) { ASSERT_EQ(raw_exec(path(), sql), ""); }

  TempDir dir_;
  std::optional<TestVault> tv_;
  ManualClock clock_{1000};
};

}  // namespace qm::test
