/*
 * Covers the ways a master password is replaced: a change with the old password and a recovery
 * with the code. After each replacement the tests unlock with the old and the new password to see
 * which one is in force. A fake account server records the requests it gets and can be told to
 * refuse. The two ways treat a refusal differently: a change then keeps the old password, while a
 * recovery has already taken effect locally and reports the server's refusal afterwards.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vault_test_bed.h"

namespace qm::app {
namespace {

using testbed::VaultTestBed;
using Names = std::vector<std::string>;

using testbed::kOk;

// Locks first, so the result depends on the password and not on an earlier unlock. Success leaves
// the vault open, and the secret key is taken from the device.
std::string unlock_with(VaultTestBed& bed, std::string_view password) {
  bed.call("lock");
  nlohmann::json args{{"password", password}, {"secretKey", nullptr}};
  return bed.call("unlock_with_password", args.dump());
}

// Unlike unlock_with, this does not lock first: the recovery runs in whatever state the vault is
// in.
std::string recover_with(VaultTestBed& bed, std::string_view code, std::string_view password) {
  nlohmann::json args{{"recoveryCode", code}, {"secretKey", nullptr}, {"newPassword", password}};
  return bed.call("recover", args.dump());
}

const std::string kWrongCredentials =
    R"({"err":{"code":"wrong_credentials","message":"主密码或 Secret Key 不正确"}})";

class VaultPasswordTest : public ::testing::Test {
 protected:
  VaultTestBed bed_;
};

TEST_F(VaultPasswordTest, ChangingWithoutAServerKeepsTheLockStateAndSwapsThePasswords) {
  bed_.install_prepared(false);
  EXPECT_EQ(bed_.call("change_password", R"({"oldPassword":"pw","newPassword":"next"})"), kOk);
  // The change proves the old password without opening the vault, so a locked vault stays locked
  // and there is nothing to announce.
  EXPECT_FALSE(bed_.unlocked());
  EXPECT_EQ(bed_.event_names(), Names{});
  EXPECT_TRUE(bed_.account_server().sent().empty());
  EXPECT_EQ(unlock_with(bed_, "pw"), kWrongCredentials);
  EXPECT_EQ(unlock_with(bed_, "next"), kOk);
}

TEST_F(VaultPasswordTest, AConnectedChangeAsksTheServerFirst) {
  bed_.install_prepared(true);
  bed_.account_server().set_connected(true);
  bed_.account_server().fail_with(CmdError{ErrorCode::kNetwork, "无法连接同步服务"});
  EXPECT_EQ(bed_.call("change_password", R"({"oldPassword":"pw","newPassword":"next"})"),
            R"({"err":{"code":"network","message":"无法连接同步服务"}})");
  ASSERT_EQ(bed_.account_server().sent().size(), 1u);
  // A change proves itself to the server with the old key. The recovery test below expects the
  // opposite.
  EXPECT_TRUE(bed_.account_server().sent()[0].with_old_key);
  EXPECT_EQ(unlock_with(bed_, "pw"), kOk) << "a refusal leaves the old password in force";

  bed_.account_server().fail_with(std::nullopt);
  EXPECT_EQ(bed_.call("change_password", R"({"oldPassword":"pw","newPassword":"next"})"), kOk);
  EXPECT_EQ(unlock_with(bed_, "next"), kOk);

  EXPECT_EQ(bed_.call("change_password", R"({"oldPassword":"wrong","newPassword":"x"})"),
            kWrongCredentials);
  // The count is one refused and one accepted request. The wrong password is caught locally and
  // adds none.
  EXPECT_EQ(bed_.account_server().sent().size(), 2u) << "a wrong old password asks no server";
}

TEST_F(VaultPasswordTest, RecoveryReadsTheCodeLooselyAndUnlocksUnderTheNewPassword) {
  bed_.install_prepared(false);
  std::string loose;  // lower case, blanks between the groups instead of hyphens
  // For example, "AB1C-D2" becomes "ab1c d2".
  for (char c : testbed::prepared_vault().recovery_code)
    loose += c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(recover_with(bed_, loose, "fresh"), kOk);
  EXPECT_TRUE(bed_.unlocked());
  EXPECT_EQ(bed_.event_names(), (Names{"vault-changed", "agent-changed"}));
  EXPECT_EQ(unlock_with(bed_, "pw"), kWrongCredentials);
  EXPECT_EQ(unlock_with(bed_, "fresh"), kOk);
}

// An account row whose salt is empty, as a damaged vault file opens: the recovery and the unlock
// answer that the data is damaged, where the recovery used to end in a fault.
TEST_F(VaultPasswordTest, ADamagedSaltIsAnsweredAsDamagedData) {
  bed_.install_prepared(false);
  // Empties the salt in the account row held in memory, reached through the slot because the vault
  // is locked.
  bed_.state().with_vault_slot([](std::optional<core::Vault>& slot) { slot->account().salt = {}; });
  const std::string damaged = R"({"err":{"code":"internal","message":"数据损坏：salt"}})";
  EXPECT_EQ(recover_with(bed_, testbed::prepared_vault().recovery_code, "fresh"), damaged);
  // The damage is reported in place of wrong credentials, so the user is not led to doubt a
  // correct password.
  EXPECT_EQ(unlock_with(bed_, "pw"), damaged);
  EXPECT_FALSE(bed_.unlocked());
}

TEST_F(VaultPasswordTest, ARefusingServerAfterRecoveryIsReportedNotHidden) {
  bed_.install_prepared(false);
  bed_.account_server().set_connected(true);
  bed_.account_server().fail_with(CmdError{ErrorCode::kForbidden, "账号已停用"});
  EXPECT_EQ(
      recover_with(bed_, testbed::prepared_vault().recovery_code, "fresh"),
      R"({"err":{"code":"forbidden","message":"新主密码已生效，但服务端未更新：账号已停用"}})");
  ASSERT_EQ(bed_.account_server().sent().size(), 1u);
  // The recovery is given no old password, so its request carries no old key.
  EXPECT_FALSE(bed_.account_server().sent()[0].with_old_key);
  // The answer is an error, yet the vault is open under the new password and the windows have been
  // told.
  EXPECT_TRUE(bed_.unlocked());
  EXPECT_EQ(bed_.event_names(), (Names{"vault-changed", "agent-changed"}));
  EXPECT_EQ(bed_.log().take(),
            Names{"warn [quivermarsh_lib::commands] 恢复后更新服务端密码失败：账号已停用"});
  EXPECT_EQ(unlock_with(bed_, "fresh"), kOk);
}

}  // namespace
}  // namespace qm::app
