// app/tests/support/unlocked_vault_fixture.h — a test fixture over the vault test bed with an open,
// unlocked vault whose writes are a millisecond apart, and JSON helpers for calls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>

#include "qm/core/json/json_parse.h"
#include "vault_test_bed.h"

namespace qm::app::testbed {

class UnlockedVaultTest : public ::testing::Test {
 protected:
  UnlockedVaultTest() {
    bed_.install_prepared(true);
    // "Newest first" never meets a tie.
    bed_.state().with_vault_slot(
        [this](std::optional<core::Vault>& slot) { slot->set_clock(now_); });
  }

  nlohmann::json call(std::string_view name,
                      const nlohmann::json& payload = nlohmann::json::object()) {
    return *core::json_parse(bed_.call(name, payload.dump()));
  }
  // The result of a call that must succeed.
  nlohmann::json ok(std::string_view name,
                    const nlohmann::json& payload = nlohmann::json::object()) {
    nlohmann::json answer = call(name, payload);
    EXPECT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    return answer.value("ok", nlohmann::json());
  }
  std::string create(std::string_view type, const nlohmann::json& data) {
    return ok("create_item", {{"itemType", type}, {"data", data}})["id"].get<std::string>();
  }
  static nlohmann::json err(ErrorCode code, std::string_view message) {
    return {{"err", {{"code", cmd_error_code_text(code)}, {"message", message}}}};
  }
  void lock() {
    bed_.state().with_vault_slot([](std::optional<core::Vault>& slot) { core::vault_lock(*slot); });
  }

  // Every write a millisecond after the one before.
  ManualClock now_{1'700'000'000'001, 1};
  VaultTestBed bed_;
};

}  // namespace qm::app::testbed
