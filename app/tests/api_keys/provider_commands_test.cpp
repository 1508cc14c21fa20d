/*
 * Checks the provider table and key detection as a front end sees them, through the dispatcher and
 * the written answer line. Most checks parse the answer back into JSON and look at single members;
 * a few search the raw text, because parsing loses the order of the members. A fresh headless
 * backend serves each test, so nothing carries over.
 */
#include <gtest/gtest.h>

#include "qm/app/command/invoke.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/core/json/json_parse.h"

namespace qm::app {
namespace {

using nlohmann::json;

// Sends the arguments as text and parses the answer line, which has to be valid JSON because the
// result is dereferenced unchecked.
json call(HeadlessBackend& backend, std::string_view name, const json& args) {
  return *core::json_parse(answer_line(invoke(backend.dispatcher(), name, args.dump())));
}

TEST(ProviderCommandsTest, TheTableIsListedInItsOrderAndForm) {
  HeadlessBackend backend;
  const json table = call(backend, "api_key_providers", json::object())["ok"];
  ASSERT_EQ(table.size(), 23u);
  EXPECT_EQ(table[0]["id"], "openai");
  EXPECT_EQ(table[0]["env"], "OPENAI_API_KEY");
  for (const char* id : {"gitee", "aws"}) {
    for (const json& p : table)
      if (p["id"] == id) {
        // A provider without a variable of its own has null here, not a missing member.
        EXPECT_EQ(p["env"], nullptr) << id;
      }
  }
  // The last seven rows have an empty variants list.
  for (std::size_t row = 16; row < 23; ++row)
    EXPECT_EQ(table[row]["variants"], json::array()) << table[row]["id"];
  const json& zhipu_intl = table[7]["variants"][2];
  EXPECT_EQ(zhipu_intl["id"], "intl");
  EXPECT_EQ(zhipu_intl["anthropic"], nullptr);
  EXPECT_EQ(zhipu_intl["responses"], nullptr);
  const json& coding = table[7]["variants"][1];
  EXPECT_EQ(coding["cc_env"][0], json({"ANTHROPIC_DEFAULT_OPUS_MODEL", "glm-5.3[1m]"}));
  EXPECT_EQ(coding["cc_auth"], "auth_token");
  EXPECT_EQ(coding["plan"], true);

  // Parsed objects compare equal whatever their member order, so the order is checked on the raw
  // text.
  const std::string raw = answer_line(invoke(backend.dispatcher(), "api_key_providers", "{}"));
  EXPECT_NE(raw.find(R"({"id":"openai","label":"OpenAI","env":"OPENAI_API_KEY","prefixes":[)"),
            std::string::npos);
  EXPECT_NE(
      raw.find(R"({"id":"default","label":"官方","plan":false,"anthropic":null,)"
               R"("chat":"https://api.openai.com/v1","responses":"https://api.openai.com/v1",)"
               R"("cc_auth":"api_key","env":null,"prefixes":[],"cc_env":[],"note":null})"),
      std::string::npos);
}

TEST(ProviderCommandsTest, DetectionAnswersProviderAndVariantOrNull) {
  HeadlessBackend backend;
  // The prefix alone decides: sk-kimi- also names a variant, while sk-proj- gives only the
  // provider. A trailing newline does no harm, but a leading blank prevents the match.
  EXPECT_EQ(call(backend, "detect_provider", {{"key", "sk-kimi-0123"}}),
            (json{{"ok", {{"provider", "kimi"}, {"variant", "code-cn"}}}}));
  EXPECT_EQ(call(backend, "detect_provider", {{"key", "sk-proj-0123\n"}}),
            (json{{"ok", {{"provider", "openai"}, {"variant", nullptr}}}}));
  EXPECT_EQ(call(backend, "detect_provider", {{"key", " sk-proj-0123"}}), (json{{"ok", nullptr}}));
  EXPECT_TRUE(call(backend, "detect_provider", {{"key", 5}})["err"].is_string());
}

}  // namespace
}  // namespace qm::app
