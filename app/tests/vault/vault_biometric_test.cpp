/*
 * Drives biometric enrolment and unlock through command calls and compares the exact answers, the
 * announced events and the stored settings. The fixture puts an in-memory credential layer and a
 * settable clock under the test bed, so prompts can be counted or cancelled and time can be moved.
 * Most steps follow one path: install a vault, enable biometrics, lock, then unlock. Reading the
 * event names also empties the list, so a test reads them before a step whose own events it wants
 * to see. The last test uses a bed without that layer, where biometrics are unsupported.
 */
#include <gtest/gtest.h>

#include "qm/app/state/settings_file.h"
#include "qm/app/state/vault_reads.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

using testbed::VaultTestBed;
using Names = std::vector<std::string>;

using testbed::kOk;

// Reads the time from the account row in the vault slot. The optional is dereferenced unchecked,
// so a vault must be installed first.
std::int64_t last_password_unlock(AppState& state) {
  return state.with_vault_slot(
      [](std::optional<core::Vault>& slot) { return slot->account().last_password_unlock_at; });
}

// Biometric unlock over a key-credential layer that works, as the code above Linux's
// unsupported layer would see it.
class VaultBiometricTest : public ::testing::Test {
 protected:
  platform::MemoryKeyCredentials credentials_;
  ManualClock clock_{0};  // declared before the bed, whose state reads it
  // The bed keeps a pointer to credentials_, so it is declared after it: members are destroyed in
  // reverse order and the bed goes first.
  VaultTestBed bed_{
      {.credentials = &credentials_, .settings = std::nullopt, .sync_account_server = false}};
};

TEST_F(VaultBiometricTest, UnlockIsRefusedFromFourteenDaysAfterThePassword) {
  bed_.install_prepared(true);
  ASSERT_EQ(bed_.call("set_biometric", R"({"enabled":true})"), kOk);
  EXPECT_EQ(bed_.event_names(), (Names{"vault-changed", "agent-changed"}));
  EXPECT_TRUE(bed_.state().settings_view().biometric_enabled);
  // Loading the file again shows that the flag was saved and not just changed in memory.
  EXPECT_TRUE(settings_load(bed_.data_dir(), 0).settings.biometric_enabled);

  // Both cases are offsets from this one reading. The limit itself counts as due: one millisecond
  // before it the unlock passes, and exactly on it the password is demanded.
  const std::int64_t last = last_password_unlock(bed_.state());
  const struct {
    const char* name;
    std::int64_t now;
    const char* answer;
  } kCases[] = {
      {"one_ms_before_14_days", last + kPasswordDueMs - 1, R"({"ok":null})"},
      {"exactly_14_days", last + kPasswordDueMs,
       R"({"err":{"code":"password_required","message":"已超过 14 天未输入主密码，请输入主密码解锁"}})"},
  };
  // The order matters. The first case unlocks by biometrics just before the limit, and the second
  // is still refused one millisecond later, so a biometric unlock does not restart the fourteen
  // days.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bed_.call("lock");
    // Discards the events of the lock, so the check below sees those of the unlock alone.
    bed_.event_names();
    clock_.set_wall(c.now);
    bed_.state().set_clock(clock_);
    // The prompt counter runs on across the cases, so each one compares against its own starting
    // value.
    const int prompts = credentials_.prompts();
    EXPECT_EQ(bed_.call("unlock_with_biometric"), c.answer);
    // Comparing through a string_view compares the text and not the pointers.
    const bool refused = std::string_view(c.answer) != kOk;
    EXPECT_EQ(bed_.unlocked(), !refused);
    EXPECT_EQ(credentials_.prompts(), prompts + (refused ? 0 : 1))
        << "a refused unlock shows no prompt";
    const Names announced = refused ? Names{} : Names{"vault-changed", "agent-changed"};
    EXPECT_EQ(bed_.event_names(), announced);
  }
}

TEST_F(VaultBiometricTest, AReplacedCredentialOrACancelledPromptIsAnswered) {
  bed_.install_prepared(true);
  ASSERT_EQ(bed_.call("set_biometric", R"({"enabled":true})"), kOk);
  bed_.call("lock");

  // Only the signing step is made to fail, so the credential itself stays intact and the answer is
  // "cancelled", not a broken key.
  credentials_.answer_next(platform::MemoryKeyCredentials::Call::kSign,
                           platform::key_credential_status::kUserCancelled);
  EXPECT_EQ(bed_.call("unlock_with_biometric"),
            R"({"err":{"code":"cancelled","message":"用户取消了验证"}})");

  // Enrolling again elsewhere replaces the key pair: the kept copy no longer opens.
  ASSERT_TRUE(credentials_.create(platform::hello_credential_name(bed_.account_id())).ok());
  // A changed key gets its own code, apart from a cancelled prompt, because the user has to unlock
  // by password and enable biometrics again.
  EXPECT_EQ(
      bed_.call("unlock_with_biometric"),
      R"({"err":{"code":"biometric_failed","message":"生物识别密钥已变化，请用主密码解锁后重新启用"}})");
  EXPECT_FALSE(bed_.unlocked());
}

// Switching off needs no open vault, whereas switching on while locked is answered with "locked".
TEST_F(VaultBiometricTest, SwitchingOffRemovesTheKeptKeyEvenWhileLocked) {
  bed_.install_prepared(true);
  ASSERT_EQ(bed_.call("set_biometric", R"({"enabled":true})"), kOk);
  bed_.call("lock");
  bed_.event_names();
  EXPECT_EQ(bed_.call("set_biometric", R"({"enabled":false})"), kOk);
  EXPECT_EQ(bed_.event_names(), (Names{"vault-changed", "agent-changed"}));
  EXPECT_FALSE(bed_.state().settings_view().biometric_enabled);
  EXPECT_EQ(bed_.call("unlock_with_biometric"),
            R"({"err":{"code":"biometric_not_enabled","message":"未启用生物识别解锁"}})");
}

TEST_F(VaultBiometricTest, APendingEnrolmentCompletesAfterThePasswordUnlock) {
  bed_.install_prepared(false);
  // The flags are set directly and set_biometric is never called, so the settings claim an
  // enrolment that has not yet been made.
  ASSERT_TRUE(bed_.state()
                  .with_settings([](Settings& s) {
                    s.biometric_enabled = true;
                    s.biometric_pending = true;
                  })
                  .ok());
  EXPECT_EQ(bed_.call("unlock_with_password", R"({"password":"pw","secretKey":null})"), kOk);
  // The enrolment finishes on the runtime after the unlock has answered. Draining it first keeps
  // the checks below from running too early.
  bed_.backend().runtime().drain();
  EXPECT_FALSE(bed_.state().settings_view().biometric_pending);
  EXPECT_EQ(bed_.event_names(), (Names{"vault-changed", "agent-changed", "vault-changed"}))
      << "the re-enrolment sends vault-changed alone";
  EXPECT_EQ(bed_.log().take(),
            Names{"info [quivermarsh_lib::commands] Windows Hello 解锁已完成启用"});
  bed_.call("lock");
  // A real biometric unlock shows that a usable key was kept, which the cleared pending flag alone
  // would not prove.
  EXPECT_EQ(bed_.call("unlock_with_biometric"), kOk);
}

TEST(VaultBiometricUnsupportedTest, LinuxReportsUnsupportedEverywhere) {
  VaultTestBed bed;
  bed.install_prepared(true);
  EXPECT_EQ(
      bed.call("status"),
      R"({"ok":{"initialized":true,"unlocked":true,"secret_key_on_device":true,"biometric_supported":false,"biometric_available":false,"biometric_issue":null,"biometric_enabled":false,"biometric_pending":false,"password_required":false}})");
  EXPECT_EQ(bed.call("set_biometric", R"({"enabled":true})"),
            R"({"err":{"code":"unsupported","message":"本机不支持生物识别"}})");
  // A device where biometric unlock was seen working reports it as offline, not gone.
  ASSERT_TRUE(bed.state()
                  .with_settings([](Settings& s) {
                    s.biometric_seen = true;
                    s.biometric_enabled = false;
                    s.biometric_pending = true;
                  })
                  .ok());
  // The stored pending flag is true but is reported as false, because biometrics are not enabled.
  EXPECT_EQ(
      bed.call("status"),
      R"({"ok":{"initialized":true,"unlocked":true,"secret_key_on_device":true,"biometric_supported":true,"biometric_available":false,"biometric_issue":"offline","biometric_enabled":false,"biometric_pending":false,"password_required":false}})");
}

}  // namespace
}  // namespace qm::app
