// The environment export of API keys computed from key metadata: which keys give which
// variables, conflicts, unusable names, the AI-tool targets and their texts; and the shell lines
// of awkward values run in real shells.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qm/app/api_keys/env_export.h"
#include "qm/app/api_keys/shell_export.h"
#include "qm/core/json/json_fields.h"
#include "shell_exports_peer.h"

namespace qm::app {
namespace {

using nlohmann::json;

// Every key made by key() has its group looked up in this list, so a group id that is not in it,
// such as g-deleted below, leaves the key without a group.
const std::vector<GroupView> kGroups = {{"g-work", "Work"}, {"g-home", "Home"}};
// The same id as the first entry of kGroups; passed as the current group, it makes the keys stored
// under g-work win over the shared ones.
const std::optional<GroupView> kWork = GroupView{"g-work", "Work"};

// One api_key item as the vault lists it: the id doubles as the name.
ApiKeyEnvEntry key(std::string id, std::optional<std::string> provider, json body = json::object(),
                   std::optional<std::string> group = std::nullopt) {
  // The id fills the title too, and the masked text is derived from it, so a test can tell from a
  // variable's masked text alone which key it came from.
  core::ItemSummary summary;
  summary.id = id;
  summary.title = id;
  summary.subtitle = "masked-" + id;
  summary.provider = std::move(provider);
  summary.group_id = std::move(group);
  // The variant, env_name and base_url that the tests vary travel in the JSON body, while provider
  // and group travel in the summary.
  return apikey_env_entry(summary, body, kGroups);
}

// Builds the expected state by position, so the arguments must stay in the member order of
// EnvToolState. The last member, the note, is fixed to none: comparing a whole state with this one
// therefore also checks that no note was given.
EnvToolState tool_state(Tool tool, std::optional<std::string> id = std::nullopt,
                        std::optional<std::string> name = std::nullopt,
                        std::optional<std::string> endpoint = std::nullopt,
                        std::optional<std::string> error = std::nullopt) {
  return {tool,        std::move(id), std::move(name), std::move(endpoint), std::move(error),
          std::nullopt};
}

// Keeps the order of the export, so a comparison with the result checks the order of the variables
// as well as their names.
std::vector<std::string> var_names(const EnvExport& e) {
  std::vector<std::string> names;
  for (const EnvVar& v : e.vars)
    names.push_back(v.env);
  return names;
}

// Gives the first variable of that name, or null when the export has none. The pointer leads into
// e.vars, so the export has to outlive it.
const EnvVar* var(const EnvExport& e, std::string_view env) {
  for (const EnvVar& v : e.vars)
    if (v.env == env)
      return &v;
  return nullptr;
}

// Four keys compete for two variable names, first without a current group and then with Work as
// the current one. The home key must stay out of both exports.
TEST(ApiKeyEnvBuildTest, TheCurrentGroupAndSharedKeysAreSelected) {
  const std::vector<ApiKeyEnvEntry> entries = {
      key("shared-openai", "openai"),
      key("work-openai", "openai", json::object(), "g-work"),
      key("home-deepseek", "deepseek", json::object(), "g-home"),
      key("orphan-deepseek", "deepseek", json::object(), "g-deleted"),
  };
  EXPECT_FALSE(entries[3].group) << "a key of a group that is gone counts as shared";

  // Without a current group only the keys that have no group count: shared-openai and
  // orphan-deepseek. The variables come out sorted by name, so DEEPSEEK_API_KEY leads, while the
  // candidates keep the order of the entries, so shared-openai leads.
  const EnvExport shared_only = apikey_env_build(entries, std::nullopt, {});
  EXPECT_EQ(var_names(shared_only),
            (std::vector<std::string>{"DEEPSEEK_API_KEY", "OPENAI_API_KEY"}));
  EXPECT_EQ(var(shared_only, "OPENAI_API_KEY")->id, "shared-openai");
  ASSERT_EQ(shared_only.candidates.size(), 2u) << "keys of groups are not candidates either";
  EXPECT_EQ(shared_only.candidates[0].id, "shared-openai");
  EXPECT_EQ(shared_only.candidates[1].id, "orphan-deepseek");

  const EnvExport work = apikey_env_build(entries, kWork, {});
  const EnvVar* openai = var(work, "OPENAI_API_KEY");
  // Stops the test here when the variable is missing, because the checks below dereference the
  // pointer.
  ASSERT_NE(openai, nullptr);
  EXPECT_EQ(openai->id, "work-openai") << "the group's key hides the shared one";
  EXPECT_TRUE(openai->from_group);
  EXPECT_TRUE(openai->by_convention);
  EXPECT_EQ(openai->masked, "masked-work-openai");
  // A group key and a shared key with the same variable name do not clash, since the group's key
  // simply takes precedence.
  EXPECT_TRUE(work.conflicts.empty());
  // Work has no deepseek key of its own, so the shared orphan-deepseek fills the variable.
  EXPECT_FALSE(var(work, "DEEPSEEK_API_KEY")->from_group);
}

// Two keys of the same standing that claim one name leave it without a variable, because nothing
// says which of them is meant. Group keys and shared keys are judged separately.
TEST(ApiKeyEnvBuildTest, NamesClaimedTwiceAreConflictsWithinTheirList) {
  const std::vector<ApiKeyEnvEntry> entries = {
      key("zeta", "openai"),
      key("alpha", std::nullopt, {{"env_name", "OPENAI_API_KEY"}}),
      key("w2", "deepseek", json::object(), "g-work"),
      key("w1", "deepseek", json::object(), "g-work"),
      key("shared-deepseek", "deepseek"),
  };
  const EnvExport e = apikey_env_build(entries, kWork, {});
  EXPECT_TRUE(e.vars.empty());
  // The conflicts are sorted by variable name and the ids within each are sorted too: alpha comes
  // before zeta although it was listed later. The flag is true for the clash between the group's
  // keys w1 and w2, and shared-deepseek does not step in for them. It is false for the clash among
  // shared keys.
  EXPECT_EQ(e.conflicts, (std::vector<EnvConflict>{
                             {"DEEPSEEK_API_KEY", {"w1", "w2"}, true},
                             {"OPENAI_API_KEY", {"alpha", "zeta"}, false},
                         }));
}

// Each of the ten keys ends up in exactly one place: three give no name, four give an unusable one
// and three become variables.
TEST(ApiKeyEnvBuildTest, VariableNamesComeFromTheKeyOrTheTableAndAreChecked) {
  const std::vector<ApiKeyEnvEntry> entries = {
      key("no-provider", std::nullopt),
      key("no-table-variable", "gitee"),
      key("blank-own-name", "openai", {{"env_name", "   "}}),
      key("own-name", "openai", {{"env_name", " MY_KEY "}}),
      key("digit-first", std::nullopt, {{"env_name", "1KEY"}}),
      key("hyphen", std::nullopt, {{"env_name", "MY-KEY"}}),
      key("inner-space", std::nullopt, {{"env_name", "MY KEY"}}),
      key("non-ascii", std::nullopt, {{"env_name", "ÄKEY"}}),
      key("not-a-text", std::nullopt, {{"env_name", 7}}),
      key("kimi-code", "kimi", {{"variant", " code-intl "}}),
  };
  const EnvExport e = apikey_env_build(entries, std::nullopt, {});
  // The three are no-provider, no-table-variable and not-a-text: a number as env_name counts as no
  // name at all, not as an invalid one.
  EXPECT_EQ(e.no_env, 3u);
  // Unusable names are reported with their key in the order of the entries. A blank inside the
  // name is not repaired, whereas the blanks around MY_KEY are trimmed away.
  EXPECT_EQ(e.invalid, (std::vector<EnvInvalid>{{"digit-first", "1KEY"},
                                                {"hyphen", "MY-KEY"},
                                                {"inner-space", "MY KEY"},
                                                {"non-ascii", "ÄKEY"}}));
  EXPECT_EQ(var_names(e), (std::vector<std::string>{"KIMI_API_KEY", "MY_KEY", "OPENAI_API_KEY"}));
  EXPECT_TRUE(var(e, "OPENAI_API_KEY")->by_convention) << "blank own name: the table's";
  EXPECT_FALSE(var(e, "MY_KEY")->by_convention);
  EXPECT_TRUE(var(e, "KIMI_API_KEY")->by_convention) << "the variant's override";
}

// In byte order the capitals come before the underscore (0x5F), which comes before the small
// letters. So AB precedes A_X, because B is 0x42, and _A stands between Z and a_x. A comparison by
// locale or without regard to case would give another order.
TEST(ApiKeyEnvBuildTest, VariablesComeInByteOrder) {
  std::vector<ApiKeyEnvEntry> entries;
  for (const char* name : {"a_x", "_A", "Z", "A_X", "AB"})
    entries.push_back(key(name, std::nullopt, {{"env_name", name}}));
  EXPECT_EQ(var_names(apikey_env_build(entries, std::nullopt, {})),
            (std::vector<std::string>{"AB", "A_X", "Z", "_A", "a_x"}));
}

// The keys claude and claude-2 both claim ANTHROPIC_API_KEY, which would be a conflict by itself.
// The Claude Code target sets that name on its own account, so the ordinary claims on it go away,
// while those of other names stay.
TEST(ApiKeyEnvBuildTest, AClaudeCodeTargetAddsItsVariablesAndReplacesOrdinaryOnes) {
  const std::vector<ApiKeyEnvEntry> entries = {
      key("glm", "zhipu", {{"variant", "cn-coding"}}),
      key("claude", "anthropic"),
      key("claude-2", "anthropic"),
      key("deepseek", "deepseek"),
  };
  // The first member of the targets is the key id for Claude Code, the second the one for the
  // OpenAI tools.
  const EnvExport e = apikey_env_build(entries, std::nullopt, {"glm", std::nullopt});
  EXPECT_TRUE(e.conflicts.empty()) << "the clash on ANTHROPIC_API_KEY is dropped with the name";
  // The ordinary variables come first in byte order, then the tool's variables in an order of
  // their own: address, token, emptied key, models and the remaining settings. The checks below
  // pick variables by their index in this list, so a change here moves them too.
  EXPECT_EQ(var_names(e), (std::vector<std::string>{
                              "DEEPSEEK_API_KEY", "ZAI_API_KEY", "ANTHROPIC_BASE_URL",
                              "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY",
                              "ANTHROPIC_DEFAULT_OPUS_MODEL", "ANTHROPIC_DEFAULT_SONNET_MODEL",
                              "ANTHROPIC_DEFAULT_HAIKU_MODEL", "CLAUDE_CODE_AUTO_COMPACT_WINDOW",
                              "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "API_TIMEOUT_MS"}));
  const EnvVar& base = e.vars[2];
  EXPECT_EQ(base.value, "https://open.bigmodel.cn/api/anthropic");
  // An address is no secret, so its masked text is the full value.
  EXPECT_EQ(base.masked, *base.value);
  EXPECT_EQ(base.tool, Tool::kClaudeCode);
  EXPECT_TRUE(base.by_convention);
  EXPECT_EQ(e.vars[3].value, std::nullopt) << "the token carries the key";
  // The masked text still names the key glm, so the user sees which key the token stands for.
  EXPECT_EQ(e.vars[3].masked, "masked-glm");
  EXPECT_EQ(e.vars[4].value, "");
  EXPECT_EQ(e.vars[4].masked, "（清空）");
  // Index 7 is ANTHROPIC_DEFAULT_HAIKU_MODEL, the last of the three model variables.
  EXPECT_EQ(e.vars[7].value, "glm-5.3-flash[1m]");

  const EnvToolState& cc = e.tools[0];
  EXPECT_EQ(cc.name, "glm");
  EXPECT_EQ(cc.endpoint, "Anthropic · https://open.bigmodel.cn/api/anthropic");
  EXPECT_EQ(cc.error, std::nullopt);
  // Only the beginning of the note is compared, so the rest of its wording is free to change.
  EXPECT_TRUE(cc.note->starts_with("套餐只能在官方支持的编程工具里用"));
  // The OpenAI tool was given no key, yet it has its state in the list, with everything but the
  // tool left unset.
  EXPECT_EQ(e.tools[1], tool_state(Tool::kOpenai));
}

// A target that cannot be used is explained in the error of its tool's state and adds no
// variables, instead of making the whole export fail.
TEST(ApiKeyEnvBuildTest, ToolTargetsExplainWhyTheyCannotBeSetUp) {
  const std::vector<ApiKeyEnvEntry> entries = {
      key("oa", "openai"),
      key("claude", "anthropic"),
      key("mistral", "mistral"),
      key("other-group", "openai", json::object(), "g-home"),
  };
  struct Case {
    const char* why;
    ToolTargets targets;
    EnvToolState claude_code;
    EnvToolState openai;
    std::vector<std::string> tool_vars;
  };
  // A deleted key and a key outside the current selection give this same text. The id asked for is
  // kept in the state, but no name is shown.
  const std::string gone = "指定的 Key 已删除，或不在当前组和公用里";
  // The mistral case differs from the others: its limit for Codex stands in the endpoint text and
  // not in the error, so both variables are still exported.
  const Case cases[] = {
      {"each tool on a key without its protocol",
       {"oa", "claude"},
       tool_state(Tool::kClaudeCode, "oa", "oa", std::nullopt,
                  "OpenAI 没有 Anthropic 兼容入口，Claude Code 用不了"),
       tool_state(Tool::kOpenai, "claude", "claude", std::nullopt,
                  "Anthropic 没有 OpenAI 兼容入口"),
       {}},
      {"chat completions only still sets Codex up",
       {std::nullopt, "mistral"},
       tool_state(Tool::kClaudeCode),
       tool_state(
           Tool::kOpenai, "mistral", "mistral",
           "Chat Completions · https://api.mistral.ai/v1（没有 Responses 入口，Codex 用不了）"),
       {"OPENAI_BASE_URL", "OPENAI_API_KEY"}},
      {"keys never stored, in another group, or the empty text",
       {"nobody", "other-group"},
       tool_state(Tool::kClaudeCode, "nobody", std::nullopt, std::nullopt, gone),
       tool_state(Tool::kOpenai, "other-group", std::nullopt, std::nullopt, gone),
       {}},
      {"an empty id is no choice",
       {"", ""},
       tool_state(Tool::kClaudeCode),
       tool_state(Tool::kOpenai),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // No group is current, so the key other-group, stored under g-home, is out of reach even
    // though it exists.
    const EnvExport e = apikey_env_build(entries, std::nullopt, c.targets);
    // Both tools have a state whatever was chosen, Claude Code first; the size is asserted because
    // the next lines index the list.
    ASSERT_EQ(e.tools.size(), 2u);
    EXPECT_EQ(e.tools[0], c.claude_code);
    EXPECT_EQ(e.tools[1], c.openai);
    std::vector<std::string> tool_vars;
    // Keeps only the variables set for a tool. The key oa gives an ordinary OPENAI_API_KEY in the
    // first case, which must not appear in the list.
    for (const EnvVar& v : e.vars)
      if (v.tool)
        tool_vars.push_back(v.env);
    EXPECT_EQ(tool_vars, c.tool_vars);
  }
}

// A custom base_url on a key without a provider serves both protocols, whereas on a key of a table
// provider it replaces only the OpenAI address.
TEST(ApiKeyEnvBuildTest, CustomAddressesAndLabels) {
  const std::vector<ApiKeyEnvEntry> entries = {
      key("relay", std::nullopt, {{"base_url", " https://relay.example/v1 "}}),
      key("deepseek-relay", "deepseek", {{"base_url", "https://relay.example/ds"}}),
      key("glm-relay", "zhipu", {{"base_url", "https://relay.example/glm"}}),
      key("kimi", "kimi"),
      key("oa", "openai"),
  };
  struct Case {
    // Index into the entries above; glm-relay, at index 2, has no case because it is used for the
    // export further down.
    std::size_t entry;
    std::string label;
    std::optional<std::string> anthropic;
    std::optional<std::string> openai;
  };
  // The blanks around the relay address are trimmed. The deepseek key keeps the table's Anthropic
  // address next to its custom OpenAI one. The kimi key names no variant and is labelled with the
  // one for China, billed by use.
  const Case cases[] = {
      {0, "自定义", "自定义地址 · https://relay.example/v1",
       "自定义地址 · https://relay.example/v1"},
      {1, "DeepSeek", "Anthropic · https://api.deepseek.com/anthropic",
       "自定义地址 · https://relay.example/ds"},
      {3, "Kimi（月之暗面） · 中国 · 按量", "Anthropic · https://api.moonshot.cn/anthropic",
       "Responses · https://api.moonshot.cn/v1"},
      {4, "OpenAI", std::nullopt, "Responses · https://api.openai.com/v1"},
  };
  for (const Case& c : cases) {
    const ApiKeyEnvEntry& entry = entries[c.entry];
    SCOPED_TRACE(entry.id);
    EXPECT_EQ(apikey_provider_label(entry), c.label);
    const auto anthropic = apikey_anthropic_endpoint(entry);
    // A missing endpoint becomes an empty optional, so one comparison covers both the text and the
    // absence.
    EXPECT_EQ(anthropic ? std::optional(anthropic->display) : std::nullopt, c.anthropic);
    const auto openai = apikey_openai_endpoint(entry);
    EXPECT_EQ(openai ? std::optional(openai->display) : std::nullopt, c.openai);
  }

  // A custom address of an unknown provider: the token variable, and none of a variant's extras.
  const EnvExport relay = apikey_env_build(entries, std::nullopt, {"relay", std::nullopt});
  EXPECT_EQ(var(relay, "ANTHROPIC_BASE_URL")->value, "https://relay.example/v1");
  // No value means that the key itself goes into the variable when the lines are written.
  EXPECT_EQ(var(relay, "ANTHROPIC_AUTH_TOKEN")->value, std::nullopt);
  // A table provider keeps its variant's extras whatever its custom OpenAI address.
  const EnvExport glm = apikey_env_build(entries, std::nullopt, {"glm-relay", std::nullopt});
  EXPECT_EQ(var(glm, "ANTHROPIC_BASE_URL")->value, "https://open.bigmodel.cn/api/anthropic");
  // The key names no variant, so the first one applies. With the variant cn-coding, as in the
  // Claude Code test above, the same provider does export API_TIMEOUT_MS.
  EXPECT_EQ(var(glm, "API_TIMEOUT_MS"), nullptr) << "the first variant cn has no extras";
}

// The comparison is on the whole text, so it fixes the member names and their order. Unset members
// are written as null and empty lists as [], never left out.
TEST(ApiKeyEnvBuildTest, TheExportIsWrittenInItsRecordForm) {
  const std::vector<ApiKeyEnvEntry> entries = {key("ds", "deepseek", json::object(), "g-work")};
  const EnvExport e = apikey_env_build(entries, kWork, {std::nullopt, "gone"});
  EXPECT_EQ(
      *core::to_json_text(e),
      R"({"group":{"id":"g-work","name":"Work"},)"
      R"("vars":[{"env":"DEEPSEEK_API_KEY","id":"ds","name":"ds","masked":"masked-ds",)"
      R"("from_group":true,"by_convention":true,"value":null,"tool":null}],)"
      R"("conflicts":[],"invalid":[],"no_env":0,)"
      R"("candidates":[{"id":"ds","name":"ds","detail":"DeepSeek","anthropic":true,"openai":true}],)"
      R"("tools":[{"tool":"claude_code","id":null,"name":null,"endpoint":null,"error":null,"note":null},)"
      R"({"tool":"openai","id":"gone","name":null,"endpoint":null,)"
      R"("error":"指定的 Key 已删除，或不在当前组和公用里","note":null}],"shell":"sh"})");
}

// A usable name consists of ASCII letters, digits and underscores and does not begin with a digit;
// a lone underscore passes.
TEST(ShellExportTest, VariableNamesAreChecked) {
  for (const char* good : {"A", "_", "_a1", "OPENAI_API_KEY", "z9"})
    EXPECT_TRUE(valid_env_name(good)) << good;
  // A name stands unquoted in an export line, so these would change its meaning: A=B would move
  // the start of the value, and a line break would end the command.
  for (const char* bad : {"", "1A", "A-B", "A B", "A=B", "A$", "Ä", "A\n"})
    EXPECT_FALSE(valid_env_name(bad)) << bad;
}

// Values a key or an address could hold that a shell must not take for code or quoting.
TEST(ShellExportTest, AwkwardValuesReachTheEnvironmentUnchangedInRealShells) {
  // The touch values would leave a file behind if a shell ran them, the HOME value would come back
  // changed if it were expanded, and the trailing newline must survive as well.
  const std::vector<std::string> values = {
      "plain-sk-0123",
      "it's",
      "''",
      "'; touch pwned-quote; echo '",
      "$(touch pwned-subst)",
      "`touch pwned-backtick`",
      "${HOME}$HOME",
      "line one\nline two\n",
      "back\\slash \\' \"double\"",
      "tab\there; and & | < > * ? ~ #",
      "",
  };
  // All values go into one script as QM_V0 to QM_V10, so a quote left open by one value would
  // spoil the lines after it too.
  SecretString lines;
  for (std::size_t i = 0; i < values.size(); ++i)
    append_shell_export(lines, "QM_V" + std::to_string(i), values[i]);
  for (const std::string shell : {"sh", "bash", "dash"}) {
    SCOPED_TRACE(shell);
    // A shell that is not installed is passed over, unless the run demands the peer programs; then
    // its absence is a failure, and the loop still goes on to the next shell.
    if (!qm::test::program_on_path(shell)) {
      if (qm::test::peers_required())
        ADD_FAILURE() << "missing peer program: " << shell;
      continue;
    }
    // Each shell starts in an empty directory of its own, so a file found there afterwards was
    // made by this shell's run.
    qm::test::TempDir cwd;
    const shell_peer::ShellRun run = shell_peer::run_exports(shell, lines.view(), cwd.path());
    // Also catches the 90 with which the script ends when it cannot enter the directory.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto found = run.env.find("QM_V" + std::to_string(i));
      ASSERT_NE(found, run.env.end()) << "exported: " << i;
      EXPECT_EQ(found->second, values[i]);
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << "no value ran as a command";
  }
}

}  // namespace
}  // namespace qm::app
