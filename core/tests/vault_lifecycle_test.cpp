/*
 * Follows a vault through creation, locking, reopening and unlocking, and compares the vault
 * object with what is really in its file. Unlocking by password takes the password and the secret
 * key together, while unlocking by key takes the vault key itself; either way the key has to be
 * the right one before the vault opens. A wrap left by another device can take the place of the
 * local one during a password unlock. Other cases cover file modes, links at the vault's path, bad
 * parameters and the clock behind the stamps.
 */
#include "qm/core/vault/vault_lifecycle.h"

#include <gtest/gtest.h>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/kdf.h"
#include "qm/core/vault/item_store.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/file_modes.h"
#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"
#include "raw_sqlite.h"

namespace qm::core {
namespace {

using VK = VaultError::Kind;
using test::raw_query;

using test::kCheapKdf;

class VaultLifecycleTest : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return dir_ / "vault.db"; }
  // Reads the file by its path and not through the vault object, so it shows what was stored and
  // not what is held in memory.
  std::string query(const std::string& sql) { return raw_query(path(), sql); }
  CreatedVault create(bool recovery = false) {
    auto created = vault_create(path(), "me@example.com", "pw", kCheapKdf, recovery);
    EXPECT_TRUE(created.ok()) << created.error().message();
    return std::move(*created);
  }
  // The wrap of the vault's key under another password, as another device would leave it.
  Bytes wrap_under(const CreatedVault& c, const Key32& vault_key, std::string_view password) {
    const AccountRow& a = c.vault.account();
    // Salt, parameters and secret key are the account's own, so only the password differs. The
    // account id goes in as additional data, which ties the wrap to this account.
    const MasterSecret m = *kdf_master_secret(password, c.secret_key, a.salt, a.kdf_params);
    return *envelope_seal(kdf_wrapping_key(m), aad_vault_key(a.id), vault_key.view());
  }

  test::TempDir dir_;
};

TEST_F(VaultLifecycleTest, CreationWritesTheAccountRowAndUnlocks) {
  CreatedVault c = create(false);
  EXPECT_TRUE(c.vault.is_unlocked());
  EXPECT_FALSE(c.recovery_code.has_value());
  // One expression that gives 1 only if every part holds. IS is used for the email because, unlike
  // =, it gives 0 and not NULL when the column is null.
  EXPECT_EQ(query("SELECT email IS 'me@example.com' AND wrapped_by_recovery IS NULL AND "
                  "install_id IS NULL AND server_url IS NULL AND last_seen_revision = 0 "
                  "FROM account"),
            "1");
  EXPECT_EQ(query("SELECT kdf_params FROM account"),
            R"({"alg":"argon2id","m_kib":65536,"t":1,"p":1})");
  EXPECT_EQ(query("SELECT length(salt) FROM account"), "16");
  EXPECT_EQ(query("SELECT last_password_unlock_at FROM account"),
            std::to_string(c.vault.account().last_password_unlock_at));
  const Key32& key = c.vault.unlocked()->vault_key;
  // The key check is a known text sealed under the vault key. Opening it shows whether a candidate
  // key is the right one without reading an item.
  const auto check =
      envelope_open(key, aad_label(aad_labels::kKeyCheck), c.vault.account().key_check);
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check->as_text(), kKeyCheckText);

  // The row had no install id after creation, so the first call makes and stores one; the second
  // must return the same.
  const auto id = vault_install_id(c.vault);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*vault_install_id(c.vault), *id);
  EXPECT_EQ(query("SELECT install_id FROM account"), *id);

  // The refused creation below must leave both values alone: with the wrap overwritten, the
  // password could no longer reach the vault key.
  const std::string before = query("SELECT id || hex(wrapped_vault_key) FROM account");
  const auto again = vault_create(path(), std::nullopt, "other", kCheapKdf, false);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), VK::kAlreadyExists);
  EXPECT_EQ(query("SELECT id || hex(wrapped_vault_key) FROM account"), before);
}

TEST_F(VaultLifecycleTest, TheVaultsFilesArePrivateWhateverTheUmask) {
  // A umask of 0 takes no permission bits away, so 0600 can only come from the mode the code sets.
  // It has to be in place before the vault is created.
  const test::UmaskGuard hostile(0);
  CreatedVault c = create(false);
  // The journal files exist while the connection is open; SQLite gives them the main file's mode.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(test::mode_of(path().string() + suffix), 0600u);
  }
}

TEST_F(VaultLifecycleTest, ALinkAtTheVaultsPathIsRefusedAndNothingIsWritten) {
  // Another vault, reached through a link planted at this vault's path.
  const std::filesystem::path other = dir_ / "other.db";
  { (void)vault_create(other, std::nullopt, "pw", kCheapKdf, false); }
  // Read after the block above has destroyed the vault, so its connection no longer changes the
  // file.
  const std::string other_bytes = test::read_file(other);
  const std::filesystem::path absent = dir_ / "absent.db";
  struct Case {
    const char* name;
    std::filesystem::path target;
  };
  const Case cases[] = {{"link to another database", other},
                        {"dangling link (following it would create the target)", absent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the link of the round before and not its target, as remove does not follow links. In
    // the first round there is nothing at the path, which is no error.
    std::filesystem::remove(path());
    std::filesystem::create_symlink(c.target, path());
    const auto created = vault_create(path(), std::nullopt, "pw", kCheapKdf, false);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().kind(), VK::kIo);
    EXPECT_NE(created.error().message().find("symbolic link"), std::string::npos)
        << created.error().message();
    const auto opened = vault_open(path());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), VK::kIo);
  }
  EXPECT_EQ(test::read_file(other), other_bytes);
  // A journal file beside the target would show that SQLite had opened it through the link.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST_F(VaultLifecycleTest, RecoveryCodeOpensTheRecoveryWrap) {
  CreatedVault c = create(true);
  ASSERT_TRUE(c.recovery_code.has_value());
  const AccountRow& a = c.vault.account();
  // The recovery key comes from the code and the account's salt. The wrap has additional data of
  // its own, separate from that of the password wrap.
  const auto opened = envelope_open_key(recovery_key(*c.recovery_code, a.salt),
                                        aad_vault_key_recovery(a.id), *a.wrapped_by_recovery);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->equals(c.vault.unlocked()->vault_key));
}

TEST_F(VaultLifecycleTest, UnlockByPasswordAndByKey) {
  CreatedVault c = create();
  ASSERT_TRUE(vault_create_item(c.vault, ItemType::kNote, {{"title", "n"}}).ok());
  // Cloned before locking, because the unlocked state it is read from is gone afterwards.
  const Key32 key = c.vault.unlocked()->vault_key.clone();
  vault_lock(c.vault);
  EXPECT_FALSE(c.vault.is_unlocked());

  auto vault = vault_open(path());
  ASSERT_TRUE(vault.ok());
  EXPECT_FALSE(vault->is_unlocked());
  // Kept to show that failed attempts do not move the time of the last password unlock.
  const std::string stamp = query("SELECT last_password_unlock_at FROM account");
  EXPECT_EQ(vault_unlock_with_password(*vault, "wrong", c.secret_key).error().kind(),
            VK::kBadCredentials);
  // The password is right here and only the secret key is wrong; the error is the same kind as for
  // a wrong password and does not tell which of the two failed.
  SecretKey other_key;
  EXPECT_EQ(vault_unlock_with_password(*vault, "pw", other_key).error().kind(),
            VK::kBadCredentials);
  EXPECT_FALSE(vault->is_unlocked());
  EXPECT_EQ(query("SELECT last_password_unlock_at FROM account"), stamp);

  ASSERT_TRUE(vault_unlock_with_password(*vault, "pw", c.secret_key).ok());
  // The item created before locking is back in the index, so unlocking fills it from the file.
  EXPECT_EQ(vault->unlocked()->index.size(), 1u);
  vault_lock(*vault);
  // No password is involved, yet a key that does not belong to this vault is refused and leaves it
  // locked.
  EXPECT_EQ(vault_unlock_with_key(*vault, *random_key32()).error().kind(), VK::kBadCredentials);
  EXPECT_FALSE(vault->is_unlocked());
  ASSERT_TRUE(vault_unlock_with_key(*vault, key.clone()).ok());
  EXPECT_EQ(vault_unlocked_key(*vault).ok(), true);
}

TEST_F(VaultLifecycleTest, ARemoteWrapIsAdoptedWhenItsKeyPassesTheKeyCheck) {
  CreatedVault c = create();
  const Key32 key = c.vault.unlocked()->vault_key.clone();
  // The same vault key under a new password: "new pw" cannot open the local wrap, only this one.
  const Bytes remote = wrap_under(c, key, "new pw");
  ASSERT_TRUE(
      db_run(c.vault.db(), "UPDATE account SET remote_wrapped_vault_key = ?1", remote).ok());
  vault_lock(c.vault);
  ASSERT_TRUE(vault_unlock_with_password(c.vault, "new pw", c.secret_key).ok());
  // The remote wrap has replaced the local one and its column is cleared, so from here on only the
  // new password unlocks.
  EXPECT_EQ(c.vault.account().wrapped_vault_key, remote);
  EXPECT_EQ(query("SELECT remote_wrapped_vault_key IS NULL FROM account"), "1");
  vault_lock(c.vault);
  EXPECT_EQ(vault_unlock_with_password(c.vault, "pw", c.secret_key).error().kind(),
            VK::kBadCredentials);
}

TEST_F(VaultLifecycleTest, ARemoteWrapOfAnotherKeyIsNotAdopted) {
  CreatedVault c = create();
  // This wrap opens with "new pw" but holds a foreign key. Opening alone is therefore not enough:
  // adopting it would leave the vault with a key that fits none of its data.
  const Bytes remote = wrap_under(c, *random_key32(), "new pw");
  ASSERT_TRUE(
      db_run(c.vault.db(), "UPDATE account SET remote_wrapped_vault_key = ?1", remote).ok());
  const Bytes local = c.vault.account().wrapped_vault_key;
  vault_lock(c.vault);
  EXPECT_EQ(vault_unlock_with_password(c.vault, "new pw", c.secret_key).error().kind(),
            VK::kBadCredentials);
  EXPECT_EQ(c.vault.account().wrapped_vault_key, local);
  // The refused wrap stays in its column, and the old password keeps working through the local
  // wrap.
  EXPECT_EQ(query("SELECT remote_wrapped_vault_key IS NOT NULL FROM account"), "1");
  ASSERT_TRUE(vault_unlock_with_password(c.vault, "pw", c.secret_key).ok());
}

TEST_F(VaultLifecycleTest, StoredOutOfRangeParametersFailOnlyAtUnlock) {
  CreatedVault c = create();
  // The JSON is well formed, but 1 KiB is below Argon2's minimum of 8 KiB per lane. The file
  // therefore opens, and the refusal comes when a key has to be derived.
  ASSERT_TRUE(
      db_run(c.vault.db(),
             R"(UPDATE account SET kdf_params = '{"alg":"argon2id","m_kib":1,"t":1,"p":1}')")
          .ok());
  auto vault = vault_open(path());
  ASSERT_TRUE(vault.ok());
  // The error names the parameters and not the credentials, so a correct password is not reported
  // as wrong.
  EXPECT_EQ(vault_unlock_with_password(*vault, "pw", c.secret_key).error(),
            VaultError(CryptoError::Kind::kInvalidKdfParams));
}

// Creation, unlocking and the install id read the clock the vault was handed, not the system's:
// a moved clock shows in every stamp they write.
TEST_F(VaultLifecycleTest, StampsComeFromTheVaultsClock) {
  const ManualClock clock(1'700'000'000'000);
  auto created = vault_create(path(), std::nullopt, "pw", kCheapKdf, false, clock);
  ASSERT_TRUE(created.ok());
  Vault& vault = created->vault;
  EXPECT_EQ(vault.account().last_password_unlock_at, 1'700'000'000'000);
  // A UUIDv7 carries its time in the first 48 bits: 1'700'000'000'000 is 0x018bcfe56800.
  EXPECT_TRUE(vault.account().id.starts_with("018bcfe5-6800-7")) << vault.account().id;

  const ManualClock later(1'800'000'000'000);
  // Set before locking, so that the unlock and the install id below can only carry the later time.
  vault.set_clock(later);
  vault_lock(vault);
  ASSERT_TRUE(vault_unlock_with_password(vault, "pw", created->secret_key).ok());
  EXPECT_EQ(query("SELECT last_password_unlock_at FROM account"), "1800000000000");
  const auto install_id = vault_install_id(vault);
  ASSERT_TRUE(install_id.ok());
  // 1'800'000'000'000 is 0x01a3185c5000.
  EXPECT_TRUE(install_id->starts_with("01a3185c-5000-7")) << *install_id;
}

}  // namespace
}  // namespace qm::core
