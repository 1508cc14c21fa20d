/*
 * Checks how a vault that is absent, locked or unlocked is read through the application state, how
 * settings are saved, when the password is due, and how core, keystore and biometric errors become
 * the code and text a command answers. State tests build an AppState from a temporary folder, an
 * optional vault and settings, then query it through free functions or callbacks. A vault is
 * created in that folder first and moved into the state, so what a test needs from it is read
 * before the move.
 */
#include "qm/app/state/app_state.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <gtest/gtest.h>

#include "qm/app/command/runtime.h"
#include "qm/app/state/biometric_availability.h"
#include "qm/app/state/run_blocking.h"
#include "qm/app/state/secret_key_source.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/state/settings_file.h"
#include "qm/app/state/vault_errors.h"
#include "qm/app/state/vault_reads.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/memory_key_credentials.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

using qm::test::kCheapKdf;

// The vault comes back unlocked: one test has to lock it itself, another reads its key straight
// away. ASSERT would not compile here, as it needs a function returning void.
core::CreatedVault make_vault(const std::filesystem::path& dir) {
  auto created = core::vault_create(dir / kVaultFileName, std::nullopt, "pw", kCheapKdf, false);
  EXPECT_TRUE(created.ok());
  return std::move(created).value();
}

TEST(VaultErrorMappingTest, EachVariantHasItsCodeAndKeepsItsText) {
  using Kind = core::VaultError::Kind;
  // The last four rows share the code "internal", so only their texts tell them apart. The
  // random-source row takes its text from the error itself, and the ENOSPC row expects the
  // system's English wording for that errno.
  const struct {
    core::VaultError error;
    std::string_view code;
    std::string message;
  } kCases[] = {
      {Kind::kLocked, "locked", "保险库已锁定"},
      {Kind::kBadCredentials, "wrong_credentials", "主密码或 Secret Key 不正确"},
      {Kind::kBadRecoveryCode, "wrong_recovery_code", "恢复码不正确或未设置"},
      {Kind::kItemNotFound, "not_found", "条目不存在"},
      {Kind::kAlreadyExists, "already_exists", "本地保险库已存在"},
      {Kind::kNotCreated, "not_initialized", "本地保险库尚未创建"},
      {core::VaultError::corrupt("kdf_params"), "internal", "数据损坏：kdf_params"},
      {core::CryptoError(core::CryptoError::Kind::kRandomUnavailable), "internal",
       core::CryptoError(core::CryptoError::Kind::kRandomUnavailable).message()},
      {core::VaultError::database("disk I/O error"), "internal", "数据库错误：disk I/O error"},
      {core::VaultError::io(ENOSPC), "internal", "读写文件失败：No space left on device"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const CmdError mapped = cmd_error_from_core(c.error);
    EXPECT_EQ(cmd_error_code_text(mapped.code), c.code);
    EXPECT_EQ(mapped.message, c.message);
  }
}

TEST(PlatformErrorMappingTest, KeystoreAndBiometricErrorsGetTheirCodesAndLeads) {
  const CmdError store = cmd_error_from_keystore(
      {platform::SecretStoreError::Kind::kNoDefaultStore, "no Secret Service"});
  EXPECT_EQ(store.code, ErrorCode::kKeystore);
  EXPECT_TRUE(store.message.starts_with("系统密钥库错误：")) << store.message;

  using HKind = platform::HelloError::Kind;
  EXPECT_EQ(cmd_error_from_biometric({HKind::kUnsupported}),
            (CmdError{ErrorCode::kUnsupported, "本机不支持生物识别"}));
  EXPECT_EQ(cmd_error_from_biometric({HKind::kCancelled}),
            (CmdError{ErrorCode::kCancelled, "用户取消了验证"}));
  EXPECT_EQ(cmd_error_from_biometric(platform::HelloError::failed("状态码 7")),
            (CmdError{ErrorCode::kBiometricFailed, "生物识别失败：状态码 7"}));
}

TEST(PasswordDueTest, FourteenDaysIsTheBoundary) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Fourteen days are 14 * 86,400,000 = 1,209,600,000 ms. With the last unlock at 5, the first row
  // is exactly that old and due; the second is 1 ms younger and is not. A future unlock gives a
  // negative age, so it is not due. kMax - kMin does not fit in 64 bits, so a plain subtraction
  // would overflow where the answer must be due.
  const struct {
    const char* name;
    std::int64_t now;
    std::int64_t last;
    bool due;
  } kCases[] = {
      {"exactly_14_days", 1'209'600'000 + 5, 5, true},
      {"one_ms_short", 1'209'599'999 + 5, 5, false},
      {"just_unlocked", 1'000, 1'000, false},
      {"last_unlock_in_the_future", 0, 1'000, false},
      {"extremes_do_not_wrap", kMax, kMin, true},
      {"never_unlocked", 1'700'000'000'000, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(password_due(c.now, c.last), c.due);
  }
}

// GoogleTest builds a new fixture for each test, so no test meets another's vault or settings
// file.
class AppStateTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(AppStateTest, WithoutAVaultEverySectionAnswersNotInitialized) {
  AppState state(dir_.path(), std::nullopt, settings_default());
  const CmdError expected{ErrorCode::kNotInitialized, "本地保险库尚未创建"};
  EXPECT_EQ(with_vault_account_id(state).error(), expected);
  EXPECT_EQ(with_vault_vault_key(state).error(), expected);
  EXPECT_EQ(with_vault_account_and_key(state).error(), expected);
  EXPECT_EQ(with_vault_biometric_state(state).error(), expected);
  EXPECT_EQ(with_vault_require_unlocked(state).error(), expected);
  EXPECT_EQ(state.vault_path(), dir_.path() / "vault.db");
}

TEST_F(AppStateTest, ALockedVaultGivesItsIdButNotItsKey) {
  core::CreatedVault created = make_vault(dir_.path());
  const std::string id = created.vault.account().id;
  const std::int64_t last = created.vault.account().last_password_unlock_at;
  // make_vault left it unlocked, so without this step the key reads below would succeed.
  core::vault_lock(created.vault);
  AppState state(dir_.path(), std::move(created.vault), settings_default());

  EXPECT_EQ(with_vault_account_id(state).value(), id);
  const CmdError locked{ErrorCode::kLocked, "保险库已锁定"};
  EXPECT_EQ(with_vault_vault_key(state).error(), locked);
  EXPECT_EQ(with_vault_account_and_key(state).error(), locked);
  EXPECT_EQ(with_vault_require_unlocked(state).error(), locked);

  // One millisecond before the limit; the biometric state can be read although the vault is
  // locked.
  ManualClock clock(last + kPasswordDueMs - 1);
  state.set_clock(clock);
  EXPECT_FALSE(with_vault_biometric_state(state).value().password_due);
  // The state is not given the clock again: it must see the new time through the one it holds.
  clock.set_wall(last + kPasswordDueMs);
  auto due = with_vault_biometric_state(state);
  EXPECT_TRUE(due.value().password_due);
  EXPECT_EQ(due.value().account_id, id);
}

TEST_F(AppStateTest, OperationErrorsAreMappedOrPassedThrough) {
  AppState state(dir_.path(), make_vault(dir_.path()).vault, settings_default());
  // A core error from the callback is translated as in the table above: internal, with its text
  // behind the lead.
  auto database = state.with_vault([](core::Vault&) -> core::DbResult<int> {
    return core::VaultError::database("database is locked");
  });
  EXPECT_EQ(database.error().code, ErrorCode::kInternal);
  EXPECT_EQ(database.error().message, "数据库错误：database is locked");

  auto own = state.with_vault([](core::Vault&) -> Result<void, CmdError> {
    return CmdError{ErrorCode::kBadRequest, "data 必须是对象"};
  });
  EXPECT_EQ(own.error(), (CmdError{ErrorCode::kBadRequest, "data 必须是对象"}));
  // Neither failure may drop or lock the vault, so its key is still readable.
  EXPECT_TRUE(with_vault_vault_key(state).ok());
}

TEST_F(AppStateTest, AFailedSettingsSaveAnswersInternalAndKeepsTheChange) {
  AppState state(dir_.path(), std::nullopt, settings_default());
  // The good save comes first so that a file holding 7 exists for the failed one to leave alone.
  auto saved = state.with_settings([](Settings& s) { s.auto_lock_minutes = 7; });
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->auto_lock_minutes, 7u);
  EXPECT_EQ(settings_load(dir_.path(), 0).settings.auto_lock_minutes, 7u);

  // A folder where the temporary file must go makes every save fail.
  std::filesystem::create_directory(dir_.path() / "settings.json.tmp");
  auto failed = state.with_settings([](Settings& s) { s.auto_lock_minutes = 9; });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), (CmdError{ErrorCode::kInternal, "保存设置失败：Is a directory"}));
  // Memory and disk now differ: the running state keeps 9, while the file still holds 7 because
  // the failure happens at the temporary file, before the real one is replaced.
  EXPECT_EQ(state.settings_view().auto_lock_minutes, 9u);
  EXPECT_EQ(settings_load(dir_.path(), 0).settings.auto_lock_minutes, 7u);
}

TEST_F(AppStateTest, BiometricAvailabilityTurnsUnsupportedIntoOfflineOnceSeen) {
  // Without support the seen flag decides between unsupported and offline; with support a set flag
  // does not stand in the way of available.
  const struct {
    const char* name;
    bool supported;
    bool seen;
    platform::HelloAvailability expected;
  } kCases[] = {
      {"unsupported_never_seen", false, false, platform::HelloAvailability::kUnsupported},
      {"unsupported_seen_before", false, true, platform::HelloAvailability::kOffline},
      {"supported", true, true, platform::HelloAvailability::kAvailable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Settings settings = settings_default();
    settings.biometric_seen = c.seen;
    AppState state(dir_.path(), std::nullopt, settings);
    platform::MemoryKeyCredentials credentials;
    credentials.set_supported(c.supported);
    platform::BiometricKeys keys(credentials);
    EXPECT_EQ(biometric_availability(state, keys), c.expected);
  }
  platform::UnsupportedKeyCredentials linux_layer;
  platform::BiometricKeys keys(linux_layer);
  AppState state(dir_.path(), std::nullopt, settings_default());
  EXPECT_EQ(biometric_availability(state, keys), platform::HelloAvailability::kUnsupported);
}

TEST(SecretKeySourceTest, TypedKeysAreReadAndStoredOnesLoaded) {
  platform::MemorySecretStore store;
  platform::Keystore keystore(store);
  const core::SecretKey key = core::secret_key_from_text("QM1-" + std::string(26, '0')).value();
  const std::string text(core::secret_key_to_text(key).view());
  const std::string account = "acct";

  // A typed key wins: the count of 0 proves that the store is not even asked.
  auto typed = keystore_load_secret_key(keystore, account, text);
  ASSERT_TRUE(typed.ok());
  EXPECT_EQ(store.calls(), 0);

  const CmdError missing{ErrorCode::kSecretKeyMissing,
                         "本机没有保存 Secret Key，请输入恢复包上的 Secret Key"};
  const CmdError damaged{ErrorCode::kSecretKeyFormat, "本机保存的 Secret Key 损坏"};
  // Blank input counts as nothing typed, so both calls go on to the store, which has no entry yet.
  EXPECT_EQ(keystore_load_secret_key(keystore, account, std::nullopt).error(), missing);
  EXPECT_EQ(keystore_load_secret_key(keystore, account, " \t ").error(), missing);
  EXPECT_EQ(keystore_load_secret_key(keystore, account, "QM1-nope").error(),
            (CmdError{ErrorCode::kSecretKeyFormat, "Secret Key 格式不正确"}));

  // 0xff and 0xfe cannot occur in UTF-8, so this entry fails as text; the next one is readable but
  // no key. Both count as damaged, not missing.
  const std::uint8_t not_utf8[] = {0xff, 0xfe, 'Q'};
  ASSERT_TRUE(keystore.set(account, platform::keystore_entries::kSecretKey, not_utf8).ok());
  EXPECT_EQ(keystore_load_secret_key(keystore, account, std::nullopt).error(), damaged);
  const std::string_view wrong = "QM1-NOT-A-KEY";
  ASSERT_TRUE(keystore
                  .set(account, platform::keystore_entries::kSecretKey,
                       {reinterpret_cast<const std::uint8_t*>(wrong.data()), wrong.size()})
                  .ok());
  EXPECT_EQ(keystore_load_secret_key(keystore, account, "").error(), damaged);

  ASSERT_TRUE(keystore
                  .set(account, platform::keystore_entries::kSecretKey,
                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
                  .ok());
  auto stored = keystore_load_secret_key(keystore, account, std::nullopt);
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(std::equal(stored->view().begin(), stored->view().end(), key.view().begin()));

  // A good entry is still stored, so the error below comes from the store's failure and must not
  // read as a missing key.
  store.fail_with(
      platform::SecretStoreError{platform::SecretStoreError::Kind::kNoDefaultStore, "gone"});
  auto failed = keystore_load_secret_key(keystore, account, std::nullopt);
  EXPECT_EQ(failed.error().code, ErrorCode::kKeystore);
  EXPECT_TRUE(failed.error().message.starts_with("系统密钥库错误："));
}

TEST(RunBlockingTest, AnswersTheResultAndTurnsAThrowIntoAFault) {
  Runtime runtime(1, 1);
  EXPECT_EQ(run_blocking(runtime, [] { return 41 + 1; }), 42);
  try {
    // int is spelled out because a body that only throws would be deduced as void. The caller gets
    // a ProgramFault with a fixed text in place of "boom".
    run_blocking(runtime, []() -> int { throw std::runtime_error("boom"); });
    FAIL() << "no fault";
  } catch (const ProgramFault& fault) {
    EXPECT_STREQ(fault.what(), "blocking task panicked");
  }
}

}  // namespace
}  // namespace qm::app
