// The environment export commands through the headless dispatcher on a real vault: the preview of
// the current group, the tool choices kept per group in settings.json, and the copied lines run
// in a real shell.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "qm/app/state/settings_file.h"
#include "shell_exports_peer.h"
#include "unlocked_vault_fixture.h"

namespace qm::app {
namespace {

using nlohmann::json;

// A key that a pasted line must not take for quoting or code.
const std::string kAwkwardKey = "sk-it's-$(touch pwned)-`id`-\nsecond line";
const std::string kOpenaiKey = "sk-proj-0123456789abcdefWXYZ";

class ApiKeyEnvCommandsTest : public testbed::UnlockedVaultTest {
 protected:
  std::string group(std::string_view name) {
    return ok("group_create", {{"kind", "api_key"}, {"name", name}}).get<std::string>();
  }
  void choose_group(const json& id) {
    ok("update_settings_cmd", {{"patch", {{"api_key_group", id}}}});
  }
  std::vector<std::string> var_names(const json& exported) {
    std::vector<std::string> names;
    for (const json& v : exported["vars"])
      names.push_back(v["env"].get<std::string>());
    return names;
  }
  std::map<std::string, ToolTargets> stored_targets() {
    return settings_load(bed_.data_dir(), 0).settings.api_key_targets;
  }
};

TEST_F(ApiKeyEnvCommandsTest, TheCopiedLinesSetTheKeysInARealShell) {
  const std::string work = group("Work");
  create("api_key", {{"name", "DeepSeek"}, {"provider", "deepseek"}, {"key", kAwkwardKey}});
  const std::string oa =
      create("api_key", {{"name", "OpenAI"}, {"key", kOpenaiKey}, {"group_id", work}});
  create("api_key", {{"name", "Home key"}, {"key", "gsk_other"}, {"group_id", group("Home")}});

  const json shared = ok("apikey_env");
  EXPECT_EQ(shared["group"], nullptr);
  EXPECT_EQ(var_names(shared), std::vector<std::string>{"DEEPSEEK_API_KEY"});
  EXPECT_EQ(shared["shell"], "sh");

  choose_group(work);
  const json exported = ok("apikey_env");
  EXPECT_EQ(exported["group"], (json{{"id", work}, {"name", "Work"}}));
  EXPECT_EQ(var_names(exported), (std::vector<std::string>{"DEEPSEEK_API_KEY", "OPENAI_API_KEY"}));
  EXPECT_EQ(exported["vars"][1]["masked"], "sk-proj-••••WXYZ");
  EXPECT_EQ(exported.dump().find("0123456789"), std::string::npos) << "no key in the preview";

  ok("apikey_set_target", {{"tool", "openai"}, {"id", oa}});
  EXPECT_EQ(stored_targets(), (std::map<std::string, ToolTargets>{{work, {std::nullopt, oa}}}));
  bed_.event_names();

  EXPECT_EQ(ok("apikey_copy_env"), 3) << "DEEPSEEK_API_KEY, OPENAI_BASE_URL, OPENAI_API_KEY";
  EXPECT_TRUE(bed_.event_names().empty());
  auto& clipboard = bed_.backend().clipboard();
  ASSERT_TRUE(clipboard.text().has_value());
  EXPECT_EQ(clipboard.content(), platform::ClipboardContent::kSecret);
  EXPECT_TRUE(clipboard.text()->starts_with("export DEEPSEEK_API_KEY='sk-it'\\''s-"));

  qm::test::TempDir cwd;
  const auto run = shell_peer::run_exports("sh", *clipboard.text(), cwd.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.env.at("DEEPSEEK_API_KEY"), kAwkwardKey);
  EXPECT_EQ(run.env.at("OPENAI_API_KEY"), kOpenaiKey);
  EXPECT_EQ(run.env.at("OPENAI_BASE_URL"), "https://api.openai.com/v1");
  EXPECT_FALSE(run.env.contains("GROQ_API_KEY")) << "keys of other groups stay out";
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));

  bed_.timers().advance(std::chrono::seconds(30));
  EXPECT_FALSE(clipboard.text().has_value()) << "cleared after the configured delay";
}

TEST_F(ApiKeyEnvCommandsTest, TargetsAreKeptPerGroupAndDroppedWhenBothAreCleared) {
  const std::string work = group("Work");
  const std::string claude = create("api_key", {{"name", "c"}, {"key", "sk-ant-0123456789abcdef"}});
  ok("apikey_set_target", {{"tool", "claude_code"}, {"id", claude}});
  choose_group(work);
  ok("apikey_set_target", {{"tool", "openai"}, {"id", "never-stored"}});
  EXPECT_EQ(stored_targets(), (std::map<std::string, ToolTargets>{
                                  {"", {claude, std::nullopt}},
                                  {work, {std::nullopt, "never-stored"}},
                              }));
  const json tools = ok("apikey_env")["tools"];
  EXPECT_EQ(tools[0]["id"], nullptr) << "the shared choice is not the group's";
  EXPECT_EQ(tools[1]["error"], "指定的 Key 已删除，或不在当前组和公用里");

  ok("apikey_set_target", {{"tool", "openai"}, {"id", ""}});
  choose_group("a-group-that-is-gone");
  ok("apikey_set_target", {{"tool", "claude_code"}, {"id", nullptr}});
  EXPECT_TRUE(stored_targets().empty()) << "a group that is gone counts as no group";

  EXPECT_TRUE(call("apikey_set_target", {{"tool", "cursor"}, {"id", nullptr}}).contains("err"));
  EXPECT_TRUE(call("apikey_set_target", {{"tool", "openai"}, {"id", 5}}).contains("err"));
}

TEST_F(ApiKeyEnvCommandsTest, CopyingRefusesWhatCannotBeExported) {
  auto& clipboard = bed_.backend().clipboard();
  EXPECT_EQ(call("apikey_copy_env"), err(ErrorCode::kBadRequest, "没有可以导出的变量"));
  create("api_key", {{"name", "bad name"}, {"key", "k1"}, {"env_name", "MY-KEY"}});
  create("api_key", {{"name", "no name"}, {"key", "k2"}});
  EXPECT_EQ(call("apikey_copy_env"), err(ErrorCode::kBadRequest, "没有可以导出的变量"))
      << "only unusable names and keys without a variable";

  create("api_key", {{"name", "b"}, {"key", "gsk_1"}});
  create("api_key", {{"name", "a"}, {"key", "gsk_2"}});
  create("api_key", {{"name", "fine"}, {"key", "xai-1"}});
  create("api_key", {{"name", "x1"}, {"key", "k3"}, {"env_name", "AAA"}});
  create("api_key", {{"name", "x2"}, {"key", "k4"}, {"env_name", "AAA"}});
  EXPECT_EQ(call("apikey_copy_env"),
            err(ErrorCode::kConflict, "这些变量名有多个 Key，先处理：AAA、GROQ_API_KEY"));
  EXPECT_FALSE(clipboard.text().has_value());

  const json items = ok("list_items", {{"itemType", "api_key"}});
  for (const json& item : items)
    if (item["title"] != "fine")
      ok("delete_item", {{"id", item["id"]}});
  clipboard.fail_writes_with("no display");
  EXPECT_EQ(call("apikey_copy_env"), err(ErrorCode::kClipboard, "写入剪贴板失败：no display"));
  EXPECT_EQ(bed_.timers().pending(), 0u);
}

TEST_F(ApiKeyEnvCommandsTest, ALockedVaultRefusesAndLeavesTheSettings) {
  const std::string key = create("api_key", {{"name", "k"}, {"key", kOpenaiKey}});
  ok("apikey_set_target", {{"tool", "openai"}, {"id", key}});
  const auto before = stored_targets();
  lock();
  const json locked = err(ErrorCode::kLocked, "保险库已锁定");
  EXPECT_EQ(call("apikey_env"), locked);
  EXPECT_EQ(call("apikey_copy_env"), locked);
  EXPECT_EQ(call("apikey_set_target", {{"tool", "openai"}, {"id", nullptr}}), locked);
  EXPECT_EQ(stored_targets(), before);
}

TEST(ApiKeyEnvNoVaultTest, WithoutAVaultTheCommandsSaySo) {
  testbed::VaultTestBed bed;
  const std::string none = R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})";
  EXPECT_EQ(bed.call("apikey_env"), none);
  EXPECT_EQ(bed.call("apikey_copy_env"), none);
  EXPECT_EQ(bed.call("group_list", R"({"kind":"repo"})"), none);
}

}  // namespace
}  // namespace qm::app
