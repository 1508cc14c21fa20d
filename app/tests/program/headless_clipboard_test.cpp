// The program as the headless hosts build it clears a password copied to its clipboard as the
// desktop does: on a lock, and after the settings' delay, on the host's clipboard timers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "answer_line.h"
#include "headless_test_host.h"
#include "qm/app/command/invoke.h"
#include "qm/app/program/program_assembly.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "recording_log.h"

namespace qm::app {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// The program over a data folder of its own, with the clipboard's clock the test moves.
class HeadlessClipboard : public ::testing::Test {
 protected:
  HeadlessClipboard() {
    program_.state().set_new_vault_kdf(test::kCheapKdf);
    ok("create_vault", {{"password", "pw"}, {"email", nullptr}, {"withRecoveryCode", false}});
    list_ = ok("create_item", {{"itemType", "note"},
                               {"data", {{"title", "Accounts"}, {"format", "password_list"}}}})
                .value("id", "");
    entry_ = ok("note_entry_save", {{"id", list_},
                                    {"entry", {{"title", "Mail"}}},
                                    {"password", {{"kind", "manual"}, {"value", "m4il-pass"}}}})
                 .get<std::string>();
  }

  json ok(std::string_view name, const json& payload) {
    return testbed::ok_of(answer_line(invoke(program_.dispatcher(), name, payload.dump())));
  }
  void copy_password() {
    ok("note_entry_copy", {{"id", list_}, {"entryId", entry_}});
    ASSERT_EQ(headless_.clipboard.text(), "m4il-pass");
  }
  test::TempDir dir_{"headless-clipboard"};
  testbed::HeadlessTestHost host_;
  HeadlessPlatform& headless_ = host_.headless;
  test::RecordingLog worker_log_;
  ProgramAssembly program_{host_.adapters(worker_log_),
                           {dir_.path(), std::nullopt, settings_default()}};
  std::string list_;
  std::string entry_;
};

TEST_F(HeadlessClipboard, ALockClearsTheCopiedPassword) {
  copy_password();
  ok("lock", json::object());
  headless_.timers.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(headless_.clipboard.text(), std::nullopt);
  EXPECT_EQ(headless_.clipboard.clears(), 1);
}

TEST_F(HeadlessClipboard, TheCopiedPasswordIsClearedAfterTheSettingsDelay) {
  ok("update_settings_cmd", {{"patch", {{"clipboard_clear_secs", 12}}}});
  copy_password();
  headless_.timers.advance(seconds(11));
  EXPECT_EQ(headless_.clipboard.text(), "m4il-pass");
  headless_.timers.advance(seconds(1));
  EXPECT_EQ(headless_.clipboard.text(), std::nullopt);
}

}  // namespace
}  // namespace qm::app
