/*
 * Exercises the operations that replace or rebuild the wrap around a vault's key: recovery,
 * password change and creation from an account bundle. The vault key itself stays the same
 * throughout, which is why an old recovery wrap still opens after the password has changed. The
 * tests lock the vault between steps, so that the next unlock has to prove its credentials against
 * the stored row.
 */
#include "qm/core/vault/vault_keys.h"

#include <gtest/gtest.h>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "raw_sqlite.h"

namespace qm::core {
namespace {

using VK = VaultError::Kind;
using test::kCheapKdf;

class VaultKeysTest : public ::testing::Test {
 protected:
  // The password is "old" in every test here; recovery decides whether the vault gets a recovery
  // code and the wrap that goes with it.
  CreatedVault create(bool recovery) {
    auto c = vault_create(dir_ / "vault.db", "me@example.com", "old", kCheapKdf, recovery);
    EXPECT_TRUE(c.ok());
    return std::move(*c);
  }
  test::TempDir dir_;
};

TEST_F(VaultKeysTest, RecoverySetsANewPasswordAndKeepsTheRecoveryWrap) {
  CreatedVault c = create(true);
  // A copy, because the comparison after the recovery needs the bytes as they were before it.
  const Bytes recovery_wrap = *c.vault.account().wrapped_by_recovery;
  vault_lock(c.vault);
  EXPECT_EQ(vault_recover(c.vault, RecoveryCode(), c.secret_key, "new").error().kind(),
            VK::kBadRecoveryCode);
  ASSERT_TRUE(vault_recover(c.vault, *c.recovery_code, c.secret_key, "new").ok());
  EXPECT_TRUE(c.vault.is_unlocked());
  vault_lock(c.vault);
  // The old password fails although the vault key is unchanged, since recovery replaced the wrap
  // that this password opened.
  EXPECT_EQ(vault_unlock_with_password(c.vault, "old", c.secret_key).error().kind(),
            VK::kBadCredentials);
  ASSERT_TRUE(vault_unlock_with_password(c.vault, "new", c.secret_key).ok());
  EXPECT_EQ(*c.vault.account().wrapped_by_recovery, recovery_wrap);
  vault_lock(c.vault);
  // A code is not used up by a recovery: its wrap is untouched, so it works a second time.
  EXPECT_TRUE(vault_recover(c.vault, *c.recovery_code, c.secret_key, "again").ok());
}

TEST_F(VaultKeysTest, RecoveryWithoutAWrapFailsAtOnce) {
  CreatedVault c = create(false);
  // A missing wrap gives the same kind of error as a wrong code.
  EXPECT_EQ(vault_recover(c.vault, RecoveryCode(), c.secret_key, "new").error().kind(),
            VK::kBadRecoveryCode);
}

// A salt shorter than any a key was derived from is damage to the row: every derivation from
// it answers so, where the recovery used to throw out of the key derivation.
TEST_F(VaultKeysTest, ADamagedSaltAnswersDamaged) {
  CreatedVault c = create(true);
  // Generic, so that it takes results of different value types. The text for success cannot equal
  // the expected message, so an operation that wrongly succeeds fails the comparison.
  const auto message = [](const auto& result) {
    return result.ok() ? std::string("(done)") : result.error().message();
  };
  for (const char* salt : {"x''", "x'01020304050607'"}) {
    SCOPED_TRACE(salt);
    ASSERT_EQ(test::raw_exec(dir_ / "vault.db", std::string("UPDATE account SET salt = ") + salt),
              "");
    // Opened afresh, because c.vault was created before the row was damaged. Opening succeeds even
    // so: the salt is judged only when a key is derived from it.
    auto vault = vault_open(dir_ / "vault.db");
    ASSERT_TRUE(vault.ok());
    const std::pair<const char*, std::string> kAnswers[] = {
        {"recover", message(vault_recover(*vault, *c.recovery_code, c.secret_key, "new"))},
        {"unlock", message(vault_unlock_with_password(*vault, "old", c.secret_key))},
        {"auth key", message(vault_derive_auth_key(*vault, "old", c.secret_key))},
        {"password change", message(vault_change_password(*vault, "old", "new", c.secret_key))},
    };
    for (const auto& [operation, answer] : kAnswers)
      EXPECT_EQ(answer, "数据损坏：salt") << operation;
  }
}

// The first phase checks the old password and returns both auth keys and the new wrap without
// storing anything. The second, vault_store_wrapped_key, is what makes the new password count;
// until then the old one still unlocks.
TEST_F(VaultKeysTest, PasswordChangeIsTwoPhase) {
  CreatedVault c = create(false);
  const auto old_auth = vault_derive_auth_key(c.vault, "old", c.secret_key);
  ASSERT_TRUE(old_auth.ok());
  EXPECT_EQ(vault_change_password(c.vault, "wrong", "new", c.secret_key).error().kind(),
            VK::kBadCredentials);
  auto change = vault_change_password(c.vault, "old", "new", c.secret_key);
  ASSERT_TRUE(change.ok());
  EXPECT_TRUE(change->old_auth_key.equals(*old_auth));
  vault_lock(c.vault);
  ASSERT_TRUE(vault_unlock_with_password(c.vault, "old", c.secret_key).ok());  // not stored yet
  // Plants a pending remote wrap to show that storing a new wrap clears it.
  ASSERT_TRUE(db_run(c.vault.db(), "UPDATE account SET remote_wrapped_vault_key = x'01'").ok());
  ASSERT_TRUE(vault_store_wrapped_key(c.vault, change->wrapped_vault_key).ok());
  EXPECT_EQ(
      test::raw_query(dir_ / "vault.db", "SELECT remote_wrapped_vault_key IS NULL FROM account"),
      "1");
  EXPECT_TRUE(vault_derive_auth_key(c.vault, "new", c.secret_key)->equals(change->new_auth_key));
  // Deriving an auth key checks the password too: a wrong one gives an error, not a key that
  // matches nothing.
  EXPECT_EQ(vault_derive_auth_key(c.vault, "old", c.secret_key).error().kind(),
            VK::kBadCredentials);
  const auto material = vault_register_material(c.vault, "new", c.secret_key);
  ASSERT_TRUE(material.ok());
  // The members come out sorted by name, so p stands before t here, unlike in the text kept in the
  // account row.
  EXPECT_EQ(material->kdf_params.dump(), R"({"alg":"argon2id","m_kib":65536,"p":1,"t":1})");
  EXPECT_TRUE(material->auth_key.equals(change->new_auth_key));
}

TEST_F(VaultKeysTest, CreationFromTheServerVerifiesBeforeTouchingTheFile) {
  CreatedVault c = create(true);
  const AccountRow& a = c.vault.account();
  // Filled by position from a local vault's row, so that its wraps, salt and key check belong
  // together. Each bad bundle below is a copy with one member changed.
  AccountBundle bundle{a.id,
                       "me@example.com",
                       kdf_params_to_value(a.kdf_params),
                       "member",
                       a.wrapped_vault_key,
                       a.wrapped_by_recovery,
                       a.key_check,
                       a.salt};
  const auto target = dir_ / "other" / "vault.db";
  std::filesystem::create_directories(target.parent_path());

  AccountBundle bad_check = bundle;
  // Sealed with the right key and label over the wrong text: it opens properly and fails only when
  // the text is compared.
  bad_check.key_check = *envelope_seal(
      c.vault.unlocked()->vault_key, aad_label(aad_labels::kKeyCheck), as_bytes("another-text-15"));
  EXPECT_EQ(vault_create_from_remote(target, bad_check, "old", c.secret_key).error(),
            VaultError::corrupt("key_check"));
  AccountBundle bad_params = bundle;
  // Names the algorithm but none of its costs.
  bad_params.kdf_params = {{"alg", "argon2id"}};
  EXPECT_EQ(vault_create_from_remote(target, bad_params, "old", c.secret_key).error(),
            VaultError::corrupt("kdf_params"));
  EXPECT_EQ(vault_create_from_remote(target, bundle, "wrong", c.secret_key).error().kind(),
            VK::kBadCredentials);
  // None of the three refusals has left a file behind, so the attempt below can still create one
  // at the same path.
  EXPECT_FALSE(std::filesystem::exists(target));

  auto vault = vault_create_from_remote(target, bundle, "old", c.secret_key);
  ASSERT_TRUE(vault.ok());
  EXPECT_TRUE(vault->is_unlocked());
  EXPECT_EQ(vault->account().id, a.id);
  EXPECT_EQ(vault_create_from_remote(target, bundle, "old", c.secret_key).error().kind(),
            VK::kAlreadyExists);
}

}  // namespace
}  // namespace qm::core
