// A master password changed on one device reaches the account's other device through the test
// account server: the other device stores the server's new wrap of the Vault Key at its next sync
// round, and from then on its vault file opens with the new password only, after a restart too.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "account_server.h"
#include "qm/core/vault/vault.h"
#include "qm/testing/temp_dir.h"
#include "sync_app_device.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using test::kEmail;
using test::kPassword;

constexpr const char* kNewPassword = "a password typed on the first device";
constexpr std::string_view kOk = R"({"ok":null})";

// "ok" for a good answer, else the error's code.
std::string outcome(const std::string& answer) {
  const auto parsed = nlohmann::json::parse(answer);
  return parsed.contains("ok") ? "ok" : parsed["err"]["code"].get<std::string>();
}

class PasswordAcrossDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "a");
    fs::create_directories(dir_.path() / "b");
    a_.emplace(dir_.path() / "a", server_.base_url());
    b_.emplace(dir_.path() / "b", server_.base_url());

    const auto kit = nlohmann::json::parse(
        a_->call("create_vault",
                 {{"password", kPassword}, {"email", nullptr}, {"withRecoveryCode", false}}));
    ASSERT_TRUE(kit.contains("ok")) << kit.dump();
    secret_key_ = kit["ok"]["secret_key"].get<std::string>();
    ASSERT_TRUE(a_->call("create_item", {{"itemType", "note"}, {"data", {{"title", "from a"}}}})
                    .starts_with(R"({"ok":)"));
    ASSERT_EQ(a_->call("sync_connect", {{"email", kEmail},
                                        {"password", kPassword},
                                        {"inviteCode", nullptr},
                                        {"mode", "register"}}),
              kOk);
    ASSERT_EQ(a_->sync_round_here().phase, SyncPhase::kIdle);
    ASSERT_EQ(b_->login(secret_key_), kOk);
    ASSERT_EQ(b_->sync_round_here().phase, SyncPhase::kIdle);
    ASSERT_EQ(b_->titles(), std::set<std::string>{"from a"});
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  // B's program ends and starts again: its vault is opened afresh from the file, locked.
  void restart_b() {
    ASSERT_EQ(b_->call("lock", nlohmann::json::object()), kOk);
    b_->state().with_vault_slot([&](std::optional<core::Vault>& slot) {
      slot.reset();
      auto reopened = core::vault_open(b_->state().vault_path());
      ASSERT_TRUE(reopened.ok()) << reopened.error().message();
      slot.emplace(std::move(reopened).value());
    });
  }
  std::string unlock_b(std::string_view password) {
    return outcome(
        b_->call("unlock_with_password", {{"password", password}, {"secretKey", nullptr}}));
  }

  test::AccountServer server_;
  test::TempDir dir_;
  std::optional<AppDevice> a_;
  std::optional<AppDevice> b_;
  std::string secret_key_;
};

TEST_F(PasswordAcrossDevices, TheOtherDeviceUnlocksWithTheNewPasswordAfterItsNextRound) {
  ASSERT_EQ(
      a_->call("change_password", {{"oldPassword", kPassword}, {"newPassword", kNewPassword}}),
      kOk);

  // Before its round B knows nothing of the change: only the old password opens its file.
  restart_b();
  EXPECT_EQ(unlock_b(kNewPassword), "wrong_credentials");
  ASSERT_EQ(unlock_b(kPassword), "ok");

  EXPECT_EQ(b_->sync_round_here().phase, SyncPhase::kIdle);
  restart_b();
  EXPECT_EQ(unlock_b(kNewPassword), "ok");
  EXPECT_EQ(b_->titles(), std::set<std::string>{"from a"});

  // The new wrap has taken the old one's place in the file: the old password no longer opens it.
  restart_b();
  EXPECT_EQ(unlock_b(kPassword), "wrong_credentials");
  EXPECT_EQ(unlock_b(kNewPassword), "ok");

  // B keeps working with the account: an edit made there reaches A.
  ASSERT_TRUE(b_->call("create_item", {{"itemType", "note"}, {"data", {{"title", "from b"}}}})
                  .starts_with(R"({"ok":)"));
  EXPECT_EQ(b_->sync_round_here().phase, SyncPhase::kIdle);
  EXPECT_EQ(a_->sync_round_here().phase, SyncPhase::kIdle);
  EXPECT_EQ(a_->titles(), (std::set<std::string>{"from a", "from b"}));
}

}  // namespace
}  // namespace qm::app
