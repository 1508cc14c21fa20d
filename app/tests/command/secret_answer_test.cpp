// Results that hold secrets are written into zeroing buffers and answered as secret answers, so
// the bridge and the scripted front end know to wipe what they copy; other results stay plain.
#include <gtest/gtest.h>

#include <sstream>

#include "qm/app/command/invoke.h"
#include "qm/app/command/invoke_script.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/records/vault_records.h"

namespace qm::app {
namespace {

struct TestKit {
  static constexpr bool kHoldsSecret = true;
  std::string secret_key;
};
void write_json(core::JsonWriter& w, const TestKit& kit) {
  w.begin_object();
  core::json_field_string(w, "secret_key", kit.secret_key);
  w.end_object();
}

Result<SecretString, CmdError> test_reveal(std::string id) {
  if (id == "missing")
    return CmdError{ErrorCode::kNotFound, "条目不存在"};
  return SecretString("pw \"" + id + "\"");
}
TestKit test_kit() {
  return {"QM1-AAAAAA"};
}
std::string test_plain() {
  return "plain";
}

constexpr std::array kSecretAnswerCommands = {
    command<"reveal_field", Mode::kTask, &test_reveal, ArgParam<"id", arg_string>>(),
    command<"create_vault", Mode::kPool, &test_kit>(),
    command<"app_info", Mode::kDirect, &test_plain>(),
};

// The records that carry the Secret Key or the recovery code are answered as secrets too.
static_assert(kSecretResult<RecoveryKit> && kSecretResult<SecretKeyView>);
static_assert(!kSecretResult<std::string> && !kSecretResult<Nothing>);

TEST(SecretAnswers, SecretResultsAreAnsweredFromZeroingBuffers) {
  HeadlessBackend backend{make_command_table<kSecretAnswerCommands>()};
  auto& d = backend.dispatcher();
  EXPECT_EQ(invoke(d, "reveal_field", R"({"id":"a"})"),
            BridgeAnswer(SecretJsonAnswer{SecretString(R"("pw \"a\"")")}));
  EXPECT_EQ(invoke(d, "create_vault", "{}"),
            BridgeAnswer(SecretJsonAnswer{SecretString(R"({"secret_key":"QM1-AAAAAA"})")}));
  // A failure carries no secret and stays an ordinary error answer.
  EXPECT_EQ(invoke(d, "reveal_field", R"({"id":"missing"})"),
            BridgeAnswer(ErrorAnswer{R"({"code":"not_found","message":"条目不存在"})"}));
  EXPECT_EQ(invoke(d, "app_info", "{}"), BridgeAnswer(JsonAnswer{R"("plain")"}));
}

TEST(SecretAnswers, ScriptedFrontEndPrintsThemLikeAnyResult) {
  HeadlessBackend backend{make_command_table<kSecretAnswerCommands>()};
  std::istringstream in(R"({"cmd":"reveal_field","args":{"id":"b"}})"
                        "\n");
  std::ostringstream out;
  run_invoke_script(backend.dispatcher(), backend.events(), in, out);
  EXPECT_EQ(out.str(), R"({"ok":"pw \"b\""})"
                       "\n");
}

}  // namespace
}  // namespace qm::app
