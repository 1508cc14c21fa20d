/*
 * Walks a vault through creation, locking and unlocking, and checks the exact answer and announced
 * events of each step. The first test runs one bed through the whole cycle and compares the status
 * line after each change of state. The second follows the secret key from the creation kit,
 * through its removal from the device, to its return when it is typed in. The last is a table of
 * refused commands, each run on a bed of its own so that no case depends on another. Answers are
 * compared as text, so the order of their keys matters too.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "answer_line.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

using testbed::VaultTestBed;
using Names = std::vector<std::string>;

// Compared as a list, so the order of the two events is checked as well.
const Names kAnnounced{"vault-changed", "agent-changed"};

using testbed::ok_of;

// ordered_json keeps the keys in the order they are added here. The plain json type would sort
// them by name, and the text would no longer match the answer. The biometric fields are fixed
// because these beds have no working credential layer.
std::string status_line(bool initialized, bool unlocked, bool key_on_device, bool due) {
  nlohmann::ordered_json s;
  s["initialized"] = initialized;
  s["unlocked"] = unlocked;
  s["secret_key_on_device"] = key_on_device;
  s["biometric_supported"] = false;
  s["biometric_available"] = false;
  s["biometric_issue"] = nullptr;
  s["biometric_enabled"] = false;
  s["biometric_pending"] = false;
  s["password_required"] = due;
  return R"({"ok":)" + s.dump() + "}";
}

TEST(VaultLifecycleTest, CreateLockUnlockAndTheEventsOfEachStep) {
  VaultTestBed bed;
  // With no vault yet, the password counts as required. Creating one clears that, as the status
  // after creation shows.
  EXPECT_EQ(bed.call("status"), status_line(false, false, false, true));
  EXPECT_EQ(bed.event_names(), Names{});

  const auto kit = ok_of(bed.call(
      "create_vault", R"({"password":"correct horse","email":null,"withRecoveryCode":true})"));
  // Stops the test here if creation failed, before the fields of the kit are read.
  ASSERT_TRUE(kit.is_object());
  const std::string secret_key = kit["secret_key"];
  EXPECT_TRUE(secret_key.starts_with("QM1-")) << secret_key;
  EXPECT_EQ(secret_key.size(), 34u);
  EXPECT_EQ(std::string(kit["recovery_code"]).size(), 39u);
  EXPECT_EQ(bed.event_names(), kAnnounced);
  // The full list pins which parts are woken by an opened vault and in which order.
  EXPECT_EQ(bed.signals().take(),
            (Names{"tray_refresh", "sync_now", "repo_wake_fetch", "secrets_wake",
                   "files_wake_transfer", "agent_set_locked(unlocked)", "agent_schedule_cache_save",
                   "ssh_files_wake", "quota_wake"}));
  EXPECT_TRUE(std::filesystem::exists(bed.data_dir() / "vault.db"));
  EXPECT_EQ(bed.call("status"), status_line(true, true, true, false));

  EXPECT_EQ(bed.call("lock"), R"({"ok":null})");
  EXPECT_EQ(bed.event_names(), kAnnounced);
  // Only the first signal of a lock is pinned: the web app is hidden before anything else is told.
  EXPECT_EQ(bed.signals().take().front(), "webapp_hide");
  // Locking leaves the secret key on the device, which is why the unlock below can pass null for
  // it.
  EXPECT_EQ(bed.call("status"), status_line(true, false, true, false));
  EXPECT_EQ(bed.call("lock"), R"({"ok":null})");
  EXPECT_EQ(bed.event_names(), Names{}) << "locking a locked vault announces nothing";

  EXPECT_EQ(bed.call("unlock_with_password", R"({"password":"correct horse","secretKey":null})"),
            R"({"ok":null})");
  EXPECT_EQ(bed.event_names(), kAnnounced);
  EXPECT_EQ(bed.call("status"), status_line(true, true, true, false));

  // Creation is refused while a vault exists, even with a different password, and the refusal
  // announces nothing.
  EXPECT_EQ(bed.call("create_vault", R"({"password":"x","withRecoveryCode":false})"),
            R"({"err":{"code":"already_exists","message":"本地保险库已存在"}})");
  EXPECT_EQ(bed.event_names(), Names{});
}

TEST(VaultLifecycleTest, ATypedSecretKeyIsKeptForTheNextUnlock) {
  VaultTestBed bed;
  const auto kit = ok_of(
      bed.call("create_vault", R"({"password":"pw","email":"a@b.c","withRecoveryCode":false})"));
  // Without a recovery code the field is still present, holding null.
  EXPECT_TRUE(kit["recovery_code"].is_null());
  const std::string key = kit["secret_key"];
  bed.call("lock");
  // Puts the device in the state of one that has the vault file but not its secret key. The
  // password alone is then not enough.
  ASSERT_TRUE(bed.keystore().remove(bed.account_id(), "secret-key").ok());
  EXPECT_EQ(
      bed.call("unlock_with_password", R"({"password":"pw","secretKey":null})"),
      R"({"err":{"code":"secret_key_missing","message":"本机没有保存 Secret Key，请输入恢复包上的 Secret Key"}})");

  // Typed in lower case without hyphens: still the key, and stored for next time.
  std::string typed;
  // The cast to unsigned char is needed because tolower is undefined for negative char values. A
  // key starting "QM1-" is typed as "qm1" followed by the rest.
  for (char c : key)
    if (c != '-')
      typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  nlohmann::json args{{"password", "pw"}, {"secretKey", typed}};
  EXPECT_EQ(bed.call("unlock_with_password", args.dump()), R"({"ok":null})");
  bed.call("lock");
  // Passing null again works only because the previous unlock stored the typed key.
  EXPECT_EQ(bed.call("unlock_with_password", R"({"password":"pw","secretKey":null})"),
            R"({"ok":null})");
}

TEST(VaultLifecycleTest, ErrorAnswers) {
  // Some rows pin which check comes first. A malformed recovery code is reported even without a
  // vault, and "locked" wins over "unsupported". A secretKey of one blank does not count as
  // malformed, so that row gets the recovery code error. Errors found while reading arguments are
  // plain strings, the others objects with a code. The locked flag has no effect when with_vault
  // is false.
  const struct {
    const char* name;
    bool with_vault;
    bool locked;
    const char* command;
    const char* payload;
    const char* answer;
  } kCases[] = {
      {"unlock_without_vault", false, false, "unlock_with_password",
       R"({"password":"pw","secretKey":null})",
       R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})"},
      {"biometric_unlock_without_vault", false, false, "unlock_with_biometric", "{}",
       R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})"},
      {"change_password_without_vault", false, false, "change_password",
       R"({"oldPassword":"pw","newPassword":"new"})",
       R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})"},
      {"reveal_without_vault", false, false, "secret_key_reveal", R"({"password":"pw"})",
       R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})"},
      {"reset_preview_without_vault", false, false, "reset_preview", "{}",
       R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})"},
      {"recover_bad_code_without_vault", false, false, "recover",
       R"({"recoveryCode":"not a code","secretKey":null,"newPassword":"n"})",
       R"({"err":{"code":"wrong_recovery_code","message":"恢复码格式不正确"}})"},
      {"wrong_password", true, true, "unlock_with_password",
       R"({"password":"wrong","secretKey":null})",
       R"({"err":{"code":"wrong_credentials","message":"主密码或 Secret Key 不正确"}})"},
      {"malformed_typed_key", true, true, "unlock_with_password",
       R"({"password":"pw","secretKey":"QM1-123"})",
       R"({"err":{"code":"secret_key_format","message":"Secret Key 格式不正确"}})"},
      {"reveal_wrong_password", true, true, "secret_key_reveal", R"({"password":"wrong"})",
       R"({"err":{"code":"wrong_credentials","message":"主密码不正确"}})"},
      {"change_wrong_old_password", true, false, "change_password",
       R"({"oldPassword":"wrong","newPassword":"new"})",
       R"({"err":{"code":"wrong_credentials","message":"主密码或 Secret Key 不正确"}})"},
      {"recover_wrong_code", true, true, "recover",
       R"({"recoveryCode":"00000000000000000000000000000000","secretKey":" ","newPassword":"n"})",
       R"({"err":{"code":"wrong_recovery_code","message":"恢复码不正确或未设置"}})"},
      {"biometric_on_while_locked", true, true, "set_biometric", R"({"enabled":true})",
       R"({"err":{"code":"locked","message":"保险库已锁定"}})"},
      {"biometric_on_unsupported", true, false, "set_biometric", R"({"enabled":true})",
       R"({"err":{"code":"unsupported","message":"本机不支持生物识别"}})"},
      {"biometric_unlock_never_enabled", true, true, "unlock_with_biometric", "{}",
       R"({"err":{"code":"biometric_not_enabled","message":"未启用生物识别解锁"}})"},
      {"create_without_password", false, false, "create_vault", R"({"withRecoveryCode":true})",
       R"({"err":"invalid args `password` for command `create_vault`: command create_vault missing required key password"})"},
      {"recovery_flag_not_bool", false, false, "create_vault",
       R"({"password":"pw","withRecoveryCode":"yes"})",
       R"({"err":"invalid args `withRecoveryCode` for command `create_vault`: invalid type: string \"yes\", expected a boolean"})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh bed for each case keeps a vault or an event of one row from reaching the next.
    VaultTestBed bed;
    if (c.with_vault)
      bed.install_prepared(!c.locked);
    EXPECT_EQ(bed.call(c.command, c.payload), c.answer);
    EXPECT_EQ(bed.event_names(), Names{}) << "a refused command announces nothing";
  }
}

}  // namespace
}  // namespace qm::app
