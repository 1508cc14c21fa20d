/*
 * Checks the keys that BiometricKeys derives from a per-account platform credential: enrolling
 * makes the credential and yields a key, and signing yields the same key until the credential is
 * replaced or deleted. Most tests put it over an in-memory fake whose answers can be scripted per
 * platform call, and compare error codes and texts exactly. The last two carry a key on into the
 * keystore, where it seals a vault key that a later signing must be able to open again.
 */
#include "qm/platform/biometric_key.h"

#include <gtest/gtest.h>

#include "qm/core/crypto/envelope.h"
#include "qm/platform/memory_key_credentials.h"
#include "qm/platform/memory_secret_store.h"

namespace qm::platform {
namespace {

constexpr std::string_view kAccount = "01890a5d-ac96-774b-bcce-b302099a8057";

bool same_key(const core::Key32& a, const core::Key32& b) {
  return a.equals(b);
}

TEST(BiometricKeyTest, LinuxLayerReportsUnsupportedWithoutPrompt) {
  UnsupportedKeyCredentials linux_layer;
  BiometricKeys keys(linux_layer);
  EXPECT_EQ(keys.hello_supported(), HelloAvailability::kUnsupported);
  // Call 0 enrols and call 1 signs, so both entry points have to give the same error code and
  // text.
  for (int call = 0; call < 2; ++call) {
    auto result = call == 0 ? keys.hello_enrol_key(kAccount) : keys.hello_sign_key(kAccount);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), "unsupported");
    EXPECT_EQ(result.error().message(), "本机不支持生物识别");
  }
  keys.hello_delete(kAccount);
  EXPECT_EQ(hello_availability_text(HelloAvailability::kUnsupported), "Windows Hello 当前不可用");
}

TEST(BiometricKeyTest, EnrolWithoutSupportShowsNoPrompt) {
  MemoryKeyCredentials fake;
  fake.set_supported(false);
  BiometricKeys keys(fake);
  auto key = keys.hello_enrol_key(kAccount);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().kind(), HelloError::Kind::kUnsupported);
  // A count of zero shows that support is checked before anything that would ask the user.
  EXPECT_EQ(fake.prompts(), 0);
}

TEST(BiometricKeyTest, SameCredentialGivesSameKeyAndOthersDiffer) {
  MemoryKeyCredentials fake;
  BiometricKeys keys(fake);
  auto enrolled = keys.hello_enrol_key(kAccount);
  ASSERT_TRUE(enrolled.ok());
  auto first = keys.hello_sign_key(kAccount);
  auto second = keys.hello_sign_key(kAccount);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_TRUE(same_key(*enrolled, *first));
  EXPECT_TRUE(same_key(*first, *second));

  ASSERT_TRUE(keys.hello_enrol_key("other-account").ok());
  EXPECT_FALSE(same_key(*first, *keys.hello_sign_key("other-account")));
  // Enrolling again replaces the key pair and so the key.
  EXPECT_FALSE(same_key(*first, *keys.hello_enrol_key(kAccount)));
}

TEST(BiometricKeyTest, SignAfterDeleteAsksToEnableAgain) {
  MemoryKeyCredentials fake;
  BiometricKeys keys(fake);
  ASSERT_TRUE(keys.hello_enrol_key(kAccount).ok());
  keys.hello_delete(kAccount);
  // Deleting an account without a credential has to be harmless. For kAccount the credential is
  // now gone, so the signing below meets the same "not found" text that status 2 gives in the
  // table test.
  keys.hello_delete("never-enrolled");
  auto key = keys.hello_sign_key(kAccount);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().code(), "biometric_failed");
  EXPECT_EQ(key.error().message(), "生物识别失败：Windows Hello 凭据不存在，请重新启用");
}

TEST(BiometricKeyTest, StatusesAndPlatformFailuresMapToTheirTexts) {
  using Call = MemoryKeyCredentials::Call;
  // A row sets either a status or a failure text. The loop decides by whether status holds a
  // value, so a row for a failing call must leave status empty, as platform_failure does.
  struct Case {
    const char* name;
    std::optional<std::uint32_t> status;  // answered by the call, or
    std::string failure;                  // the call itself fails with this text
    std::string_view code;
    std::string_view message;
  };
  // Status 3 gets a code of its own, while 2 and 4 share "biometric_failed" and differ in the
  // text. Status 4 has no wording of its own and so appears as its number.
  const Case cases[] = {
      {"user_cancelled", 3, {}, "cancelled", "用户取消了验证"},
      {"not_found",
       2,
       {},
       "biometric_failed",
       "生物识别失败：Windows Hello 凭据不存在，请重新启用"},
      {"other_status_by_number", 4, {}, "biometric_failed", "生物识别失败：状态码 4"},
      {"platform_failure", {}, "device busy", "biometric_failed", "生物识别失败：device busy"},
  };
  // The same rule holds when creating, opening and signing.
  for (const Call call : {Call::kCreate, Call::kOpen, Call::kSign}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at call " + std::to_string(static_cast<int>(call)));
      MemoryKeyCredentials fake;
      BiometricKeys keys(fake);
      // Enrolling comes before the failure is armed. Otherwise the kCreate rows would already fail
      // here, and the kOpen and kSign rows would have no credential to work on.
      ASSERT_TRUE(keys.hello_enrol_key(kAccount).ok());
      if (c.status)
        fake.answer_next(call, *c.status);
      else
        fake.fail_next(call, c.failure);
      // The create call is reached by enrolling, the open and sign calls by signing. With kOpen
      // and status 2, for example, the enrolment above succeeds and hello_sign_key then fails with
      // the "not found" text.
      auto key =
          call == Call::kCreate ? keys.hello_enrol_key(kAccount) : keys.hello_sign_key(kAccount);
      ASSERT_FALSE(key.ok());
      EXPECT_EQ(key.error().code(), c.code);
      EXPECT_EQ(key.error().message(), c.message);
    }
  }
}

TEST(BiometricKeyTest, AvailabilityTexts) {
  EXPECT_EQ(hello_availability_text(HelloAvailability::kOffline),
            "Windows Hello 暂时不可用（合盖或键盘未连接）");
  EXPECT_EQ(hello_availability_text(HelloAvailability::kNotEnrolled), "还没有录入指纹");
  EXPECT_EQ(hello_availability_text(HelloAvailability::kLockout), "Windows Hello 已被锁定");
}

TEST(BiometricKeyTest, StoredVaultKeyOpensOnlyWithTheDerivedKey) {
  MemoryKeyCredentials fake;
  BiometricKeys keys(fake);
  MemorySecretStore store;
  Keystore keystore(store);
  auto biometric = keys.hello_enrol_key(kAccount);
  ASSERT_TRUE(biometric.ok());
  auto vault_key = core::random_key32();
  ASSERT_TRUE(vault_key.ok());
  ASSERT_TRUE(biometric_store_vault_key(keystore, kAccount, *vault_key, *biometric).ok());

  auto sealed = keystore.load(kAccount, keystore_entries::kBiometricVaultKey);
  ASSERT_TRUE(sealed.ok() && sealed->has_value());
  // The key comes from a new signing and not from the enrolment result, which proves that the
  // stored copy can be opened with nothing kept but the credential.
  auto unlocked = keys.hello_sign_key(kAccount);
  ASSERT_TRUE(unlocked.ok());
  auto opened =
      core::envelope_open_key(*unlocked, biometric_vault_key_aad(kAccount), (*sealed)->view());
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->equals(*vault_key));

  // A credential replaced elsewhere derives another key, which no longer opens the copy.
  ASSERT_TRUE(keys.hello_enrol_key(kAccount).ok());
  // The sealed bytes and the associated data are the same as before, so the derived key is the one
  // thing that can make this opening fail.
  auto other = keys.hello_sign_key(kAccount);
  EXPECT_FALSE(
      core::envelope_open_key(*other, biometric_vault_key_aad(kAccount), (*sealed)->view()).ok());
}

TEST(BiometricKeyTest, StoreFailureIsAKeystoreErrorAndChangesNothing) {
  MemorySecretStore store;
  Keystore keystore(store);
  auto key = core::random_key32();
  store.fail_with(SecretStoreError{SecretStoreError::Kind::kNoDefaultStore, "no bus"});
  // One random key serves as both the vault key and the wrapping key, because this test looks at
  // the store's refusal and never opens the result.
  auto stored = biometric_store_vault_key(keystore, kAccount, *key, *key);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().kind, BiometricStoreError::Kind::kKeystore);
  EXPECT_EQ(stored.error().store.kind(), SecretStoreError::Kind::kNoDefaultStore);
  // The failure is lifted before the contents are examined. The entry must be absent, so a failed
  // store leaves no sealed copy behind.
  store.fail_with(std::nullopt);
  EXPECT_FALSE(store.contains(keystore_user(kAccount, keystore_entries::kBiometricVaultKey)));
}

}  // namespace
}  // namespace qm::platform
