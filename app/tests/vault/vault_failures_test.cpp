/*
 * Makes the secret store, the settings file and the clipboard fail, then checks what the commands
 * answer and what state they leave behind. A failure set on a fake stays until it is cleared, so
 * some tests fail a command first and then repeat it on the same bed to show that nothing blocks
 * the retry. Events, signals and log lines are emptied when read, so each check covers the steps
 * since the last reading. An error answer does not always mean that nothing changed: an unlock or
 * a settings change can take effect although storing it failed.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/app/state/settings_file.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

using testbed::VaultTestBed;
using Names = std::vector<std::string>;

using testbed::kOk;
// Expected answers are built from this error's own message, so the two cannot drift apart.
const platform::SecretStoreError kStoreDown{platform::SecretStoreError::Kind::kNoDefaultStore,
                                            "no Secret Service"};

// The message is inserted without JSON escaping, so it must hold no quote or backslash.
std::string keystore_error_line() {
  return R"({"err":{"code":"keystore","message":"系统密钥库错误：)" + kStoreDown.message() +
         R"("}})";
}

class VaultFailureTest : public ::testing::Test {
 protected:
  VaultTestBed bed_;
};

// Creation has to undo its files when the secret key cannot be stored, since a vault without its
// key could not be opened.
TEST_F(VaultFailureTest, ASecretKeyThatCannotBeKeptLeavesNoVaultBehind) {
  bed_.store().fail_with(kStoreDown);
  EXPECT_EQ(bed_.call("create_vault", R"({"password":"pw","withRecoveryCode":true})"),
            keystore_error_line());
  EXPECT_EQ(bed_.event_names(), Names{});
  EXPECT_FALSE(std::filesystem::exists(bed_.data_dir() / "vault.db"));
  // SQLite keeps recent writes in this companion file, so it has to go together with the database.
  EXPECT_FALSE(std::filesystem::exists(bed_.data_dir() / "vault.db-wal"));
  EXPECT_EQ(bed_.account_id(), "");

  // The same bed is used again: a leftover vault would turn this retry into an "already_exists"
  // answer.
  bed_.store().fail_with(std::nullopt);
  const std::string retried =
      bed_.call("create_vault", R"({"password":"pw","withRecoveryCode":false})");
  EXPECT_TRUE(retried.starts_with(R"({"ok":{"secret_key":"QM1-)")) << retried;
  EXPECT_EQ(bed_.event_names(), (Names{"vault-changed", "agent-changed"}));
}

TEST_F(VaultFailureTest, AnUnreachableStoreNeitherBlanksTheStatusNorHidesTheUnlock) {
  bed_.install_prepared(false);
  bed_.store().fail_with(kStoreDown);
  EXPECT_EQ(
      bed_.call("status"),
      R"({"ok":{"initialized":true,"unlocked":false,"secret_key_on_device":false,"biometric_supported":false,"biometric_available":false,"biometric_issue":null,"biometric_enabled":false,"biometric_pending":false,"password_required":false}})");
  // The status hides the store failure behind secret_key_on_device false, and one log line is what
  // records it.
  ASSERT_EQ(bed_.log().take().size(), 1u);

  // The typed key unlocks; keeping it fails, and the windows still learn of the unlock.
  nlohmann::json args{{"password", "pw"}, {"secretKey", testbed::prepared_vault().secret_key}};
  // The answer is an error although the vault is open, so a caller cannot take an error here to
  // mean "still locked".
  EXPECT_EQ(bed_.call("unlock_with_password", args.dump()), keystore_error_line());
  EXPECT_TRUE(bed_.unlocked());
  EXPECT_EQ(bed_.event_names(), (Names{"vault-changed", "agent-changed"}));
}

TEST_F(VaultFailureTest, AFailedSettingsSaveAnswersInternalAndKeepsTheValues) {
  // A directory on the path of the temporary file makes the save fail when that file is opened for
  // writing.
  std::filesystem::create_directory(bed_.data_dir() / "settings.json.tmp");
  const std::string answer = bed_.call(
      "update_settings_cmd", R"({"patch":{"auto_lock_minutes":1000,"update_auto":true}})");
  EXPECT_EQ(answer, R"({"err":{"code":"internal","message":"保存设置失败：Is a directory"}})");
  EXPECT_EQ(bed_.signals().take(), Names{}) << "the updater is woken only after a save";

  // The new values stay in memory in spite of the failed save, already limited to their range:
  // 1000 minutes became 240.
  const auto settings = nlohmann::json::parse(bed_.call("get_settings"))["ok"];
  EXPECT_EQ(settings["auto_lock_minutes"], 240);
  EXPECT_EQ(settings["update_auto"], true);
  EXPECT_FALSE(std::filesystem::exists(bed_.data_dir() / "settings.json"));

  std::filesystem::remove(bed_.data_dir() / "settings.json.tmp");
  // A value below the range is raised, here 0 to 5 seconds. The patch leaves out
  // auto_lock_minutes, so the 240 from the unsaved change is kept and now saved with it.
  const auto saved = nlohmann::json::parse(bed_.call(
      "update_settings_cmd", R"({"patch":{"clipboard_clear_secs":0,"update_auto":true}})"));
  EXPECT_EQ(saved["ok"]["clipboard_clear_secs"], 5);
  EXPECT_EQ(saved["ok"]["auto_lock_minutes"], 240);
  EXPECT_EQ(bed_.signals().take(), Names{"updater_wake"});
  EXPECT_EQ(settings_load(bed_.data_dir(), 0).settings.clipboard_clear_secs, 5u);
  EXPECT_EQ(bed_.event_names(), Names{}) << "settings changes announce nothing";

  // A negative number fails while the arguments are read, so the error is a plain string and not
  // an object with a code.
  EXPECT_EQ(
      bed_.call("update_settings_cmd", R"({"patch":{"auto_lock_minutes":-1}})"),
      R"({"err":"invalid args `patch` for command `update_settings_cmd`: invalid value: integer `-1`, expected u32"})");
}

TEST_F(VaultFailureTest, TheSecretKeyIsShownOrCopiedOnlyAfterThePassword) {
  bed_.install_prepared(false);
  const std::string& key = testbed::prepared_vault().secret_key;
  EXPECT_EQ(bed_.call("secret_key_reveal", R"({"password":"pw"})"),
            R"({"ok":{"secret_key":")" + key + R"(","email":null}})");

  EXPECT_EQ(bed_.call("secret_key_copy", R"({"password":"wrong"})"),
            R"({"err":{"code":"wrong_credentials","message":"主密码不正确"}})");
  // The password is checked before the clipboard is touched, so a wrong one leaves it empty.
  EXPECT_FALSE(bed_.backend().clipboard().text().has_value());

  EXPECT_EQ(bed_.call("secret_key_copy", R"({"password":"pw"})"), kOk);
  EXPECT_EQ(bed_.backend().clipboard().text(), key);
  EXPECT_EQ(bed_.backend().clipboard().content(), platform::ClipboardContent::kSecret);
  // The delay comes from the settings, and the key is expected to last until one second before it
  // and to be gone exactly on it.
  const auto delay = std::chrono::seconds(bed_.state().settings_view().clipboard_clear_secs);
  bed_.timers().advance(delay - std::chrono::seconds(1));
  EXPECT_EQ(bed_.backend().clipboard().text(), key);
  bed_.timers().advance(std::chrono::seconds(1));
  EXPECT_FALSE(bed_.backend().clipboard().text().has_value());

  bed_.backend().clipboard().fail_writes_with("clipboard owned elsewhere");
  EXPECT_EQ(
      bed_.call("secret_key_copy", R"({"password":"pw"})"),
      R"({"err":{"code":"clipboard","message":"写入剪贴板失败：clipboard owned elsewhere"}})");
  EXPECT_FALSE(bed_.unlocked()) << "the proof does not unlock";
}

TEST_F(VaultFailureTest, ResetPreviewOfAVaultNeverConnected) {
  bed_.install_prepared(true);
  EXPECT_EQ(bed_.call("reset_preview"),
            R"({"ok":{"email":null,"admin":false,"items":0,"pending":false}})");
}

}  // namespace
}  // namespace qm::app
