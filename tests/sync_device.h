// tests/sync_device.h — one device of an account for tests against the test server: its own
// data folder, vault mutex and vault file, made with cheap KDF parameters.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/vault_bookkeeping.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "test_account.h"

namespace qm::test {

struct SyncDevice {
  TempDir dir;
  std::mutex mutex;
  std::optional<core::Vault> vault;
  std::optional<core::SecretKey> secret_key;

  std::filesystem::path path() const { return dir.path() / "vault.db"; }
  core::sync::VaultRef ref() { return {mutex, vault}; }
  core::sync::VaultBookkeeping bookkeeping() { return core::sync::VaultBookkeeping(ref()); }

  // A new local vault of its own.
  void create() {
    auto created = core::vault_create(path(), std::nullopt, kPassword, kCheapKdf, true);
    ASSERT_TRUE(created.ok()) << created.error().message();
    vault.emplace(std::move(created->vault));
    secret_key.emplace(std::move(created->secret_key));
  }

  std::string add(core::ItemType type, const nlohmann::json& body) {
    auto summary = core::vault_create_item(*vault, type, body);
    EXPECT_TRUE(summary.ok());
    return summary.ok() ? summary->id : std::string();
  }
  void edit(const std::string& id, const nlohmann::json& body) {
    ASSERT_TRUE(core::vault_update_item(*vault, id, body).ok());
  }
  nlohmann::json body(const std::string& id) {
    auto item = core::vault_get_item(*vault, id);
    EXPECT_TRUE(item.ok()) << id;
    return item.ok() ? item->body : nlohmann::json();
  }
};

}  // namespace qm::test
