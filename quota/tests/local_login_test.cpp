// Local logins read from files that each test writes into its own temporary home folder.
#include "qm/quota/local_login.h"

#include <gtest/gtest.h>

#include "qm/quota/kimi_config.h"
#include "support/fakes.h"

namespace qm::quota {
namespace {

using testing::FakeClock;
using testing::jwt_with_payload;
using testing::read_file;
using testing::TempHome;

// In milliseconds. Tests that need seconds, as Kimi's expires_at does, divide by 1000.
constexpr std::int64_t kNow = 1'800'000'000'000;

// Both arguments are raw JSON: pass null for no expiry, and include the quotes when the type is
// text.
std::string claude_file(std::string_view expires_at_json, std::string_view type_json = "\"max\"") {
  return std::string(R"({"claudeAiOauth":{"accessToken":"cl-token","expiresAt":)") +
         std::string(expires_at_json) + R"(,"subscriptionType":)" + std::string(type_json) + "}}";
}

// Gives each test an empty home folder, an environment that points to it and a clock fixed at
// kNow. Tests write login files into the folder and call load(), which wraps the real loader.
class LocalLoginTest : public ::testing::Test {
 protected:
  LocalLoginTest() : env_(home_.env()), clock_(kNow) {}

  // Loads and probes, and checks that reading left the file as it was.
  Result<LocalLogin, QuotaError> load(LocalSource source) {
    const auto path = local_login_path(source, env_);
    // A missing file is remembered as empty text, so a file with content that appears during the
    // load also fails the comparison.
    const std::string before = path && std::filesystem::exists(*path) ? read_file(*path) : "";
    auto login = local_login_load(source, env_, clock_);
    if (path && std::filesystem::exists(*path)) {
      EXPECT_EQ(read_file(*path), before);
    }
    return login;
  }

  // Must stay ahead of env_: members are constructed in declaration order, and env_ is built from
  // home_.env().
  TempHome home_;
  MapEnvironment env_;
  FakeClock clock_;
};

TEST_F(LocalLoginTest, FoldersFollowTheVariablesOrTheHomeFolder) {
  EXPECT_EQ(tool_config_dir(LocalSource::kCodex, env_), home_.path() / ".codex");
  // An empty variable counts as unset.
  env_.set("CODEX_HOME", "");
  EXPECT_EQ(tool_config_dir(LocalSource::kCodex, env_), home_.path() / ".codex");
  // The trailing blank belongs to the folder name and is kept, since a path may contain blanks.
  env_.set("CODEX_HOME", "/opt/codex ");
  EXPECT_EQ(local_login_path(LocalSource::kCodex, env_),
            std::filesystem::path("/opt/codex /auth.json"));
  env_.set("CLAUDE_CONFIG_DIR", "/c");
  EXPECT_EQ(local_login_path(LocalSource::kClaudeCode, env_),
            std::filesystem::path("/c/.credentials.json"));
  EXPECT_EQ(local_login_path(LocalSource::kKimiCode, env_),
            home_.path() / ".kimi-code/credentials/kimi-code.json");
  // Without a home folder nothing is looked for relative to the working directory.
  MapEnvironment no_home;
  // A relative HOME is not accepted as a home folder, so no path results and the load reports a
  // missing login.
  no_home.set("HOME", "relative/home");
  EXPECT_EQ(tool_config_dir(LocalSource::kClaudeCode, no_home), std::nullopt);
  EXPECT_EQ(local_login_load(LocalSource::kClaudeCode, no_home, clock_).error().message(),
            "本机没有找到 Claude Code 的登录，先运行 claude 登录订阅账号");
}

TEST_F(LocalLoginTest, CredentialReferences) {
  EXPECT_EQ(local_credential_ref(LocalSource::kKimiCode), "local:kimi-code");
  EXPECT_EQ(local_credential_parse("local:codex"), LocalSource::kCodex);
  // References must match exactly; neither other capitals nor surrounding blanks are forgiven.
  EXPECT_EQ(local_credential_parse("local:Codex"), std::nullopt);
  EXPECT_EQ(local_credential_parse(" local:codex"), std::nullopt);
  EXPECT_EQ(local_credential_parse("local:claude-code"), LocalSource::kClaudeCode);
}

TEST_F(LocalLoginTest, ClaudeCodeLogins) {
  struct Case {
    const char* name;
    std::string file;
    QuotaError::Kind kind;  // kMissing with an empty message means success
    std::optional<std::string> plan;
    const char* state;
  };
  // These two lie on either side of the expiry margin: a token with 59 seconds left already counts
  // as expired, one with 61 seconds left does not.
  const std::string soon = std::to_string(kNow + 59'000);
  const std::string later = std::to_string(kNow + 61'000);
  // A null expiry is accepted as ready. An empty type gives an empty plan, while a type that is
  // not text gives none. For a file that is not JSON the two functions differ: loading reports a
  // decoding error, whereas the probe says api_key_mode.
  const Case cases[] = {
      {"ready_ms", claude_file(later), QuotaError::Kind::kMissing, "Max", "ready"},
      {"expiring_in_59_s", claude_file(soon), QuotaError::Kind::kExpired, {}, "expired"},
      {"team", claude_file("null", "\"team\""), QuotaError::Kind::kMissing, "Team", "ready"},
      {"empty_type", claude_file("null", "\"\""), QuotaError::Kind::kMissing, "", "ready"},
      {"type_not_text", claude_file("null", "3"), QuotaError::Kind::kMissing, {}, "ready"},
      {"not_json", "{", QuotaError::Kind::kDecoding, {}, "api_key_mode"},
      {"api_key_login", R"({"primaryApiKey":"x"})", QuotaError::Kind::kMissing, {}, "api_key_mode"},
      {"empty_token",
       R"({"claudeAiOauth":{"accessToken":""}})",
       QuotaError::Kind::kMissing,
       {},
       "api_key_mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home_.write(".claude/.credentials.json", c.file);
    const auto login = load(LocalSource::kClaudeCode);
    // The kind alone does not decide, because the API key and empty token rows fail with kMissing
    // as well. The state has to be ready too.
    const bool want_ok = c.kind == QuotaError::Kind::kMissing && std::string(c.state) == "ready";
    ASSERT_EQ(login.ok(), want_ok);
    if (want_ok) {
      EXPECT_EQ(login->access_token.view(), "cl-token");
      EXPECT_EQ(login->plan, c.plan);
    } else {
      EXPECT_EQ(login.error().kind(), c.kind);
      // Error texts are shown to the user and must not contain the token.
      EXPECT_EQ(login.error().text().find("cl-token"), std::string::npos);
    }
    const auto probe = local_login_probe(LocalSource::kClaudeCode, env_, clock_);
    ASSERT_TRUE(probe);
    EXPECT_EQ(local_login_state_name(probe->state), c.state);
  }
  home_.write(".claude/.credentials.json", claude_file(soon));
  EXPECT_EQ(load(LocalSource::kClaudeCode).error().text(),
            "Claude Code 的登录 token 已过期，打开 claude 用一下即可恢复");
  // The probe still gives the expiry time of an expired login.
  EXPECT_EQ(local_login_probe(LocalSource::kClaudeCode, env_, clock_)->expires_at, kNow + 59'000);
}

TEST_F(LocalLoginTest, ClaudeCodeMessages) {
  EXPECT_EQ(load(LocalSource::kClaudeCode).error().text(),
            "本机没有找到 Claude Code 的登录，先运行 claude 登录订阅账号");
  // No file means no probe result at all, unlike a file that exists but holds no usable login.
  EXPECT_FALSE(local_login_probe(LocalSource::kClaudeCode, env_, clock_));
  // Valid JSON of the wrong shape is treated as a file without a subscription login, not as a
  // decoding error.
  home_.write(".claude/.credentials.json", "[]");
  EXPECT_EQ(
      load(LocalSource::kClaudeCode).error().text(),
      "Claude Code 没有保存订阅账号的登录（可能用的是 API Key），运行 claude 后用 /login 登录");
  home_.write(".claude/.credentials.json", "x");
  EXPECT_EQ(load(LocalSource::kClaudeCode).error().text(),
            "无法解析返回的数据：Claude Code 的凭据不是 JSON");
  // These bytes are not UTF-8. That counts as a file that cannot be read, so the kind is kMissing
  // and not kDecoding, and the message begins with the path. What follows the colon is left open.
  home_.write(".claude/.credentials.json", "\xff\xfe");
  const auto unreadable = load(LocalSource::kClaudeCode).error();
  EXPECT_EQ(unreadable.kind(), QuotaError::Kind::kMissing);
  EXPECT_EQ(unreadable.text().rfind(
                "读不了 " + (home_.path() / ".claude/.credentials.json").string() + "：", 0),
            0u);
}

TEST_F(LocalLoginTest, CodexLoginsReadTheExpiryFromTheToken) {
  struct Case {
    const char* name;
    std::string token;
    std::optional<std::int64_t> expires_at;
  };
  // The expiry is the exp claim in the middle part of the token, in seconds as a number or text,
  // and is converted to milliseconds. Padding is tolerated. In leftover_bits the payload has 25
  // characters, and the last one alone carries 6 bits, too few for a byte. When the claim cannot
  // be read, the login still loads, without an expiry.
  const Case cases[] = {
      {"exp_seconds", jwt_with_payload(R"({"exp":1900000000})"), 1900000000000},
      {"exp_text", jwt_with_payload(R"({"exp":"1900000000"})"), 1900000000000},
      {"padded_payload", "h." + std::string("eyJleHAiOjE5MDAwMDAwMDB9") + "==.s", 1900000000000},
      {"no_dot", "plain-token", std::nullopt},
      {"payload_not_base64url", "a.b*c.d", std::nullopt},
      {"payload_not_json", "a.bm90IGpzb24.d", std::nullopt},
      {"leftover_bits", "a.eyJleHAiOjE5MDAwMDAwMDB9x.d", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home_.write(".codex/auth.json",
                R"({"tokens":{"access_token":")" + c.token + R"(","account_id":"acc-1"}})");
    const auto login = load(LocalSource::kCodex);
    ASSERT_TRUE(login.ok());
    EXPECT_EQ(login->expires_at, c.expires_at);
    EXPECT_EQ(login->account_id, "acc-1");
    EXPECT_EQ(login->access_token.view(), c.token);
  }
  // 1700000000 s is 1.7e12 ms, which is before kNow at 1.8e12.
  home_.write(".codex/auth.json", R"({"tokens":{"access_token":")" +
                                      jwt_with_payload(R"({"exp":1700000000})") + R"("}})");
  EXPECT_EQ(load(LocalSource::kCodex).error().text(),
            "Codex CLI 的登录 token 已过期，打开 codex 用一下即可恢复");
  // A null tokens member is handled like a missing one.
  home_.write(".codex/auth.json", R"({"OPENAI_API_KEY":"sk-x","tokens":null})");
  EXPECT_EQ(load(LocalSource::kCodex).error().text(),
            "Codex 没有用 ChatGPT 账号登录（可能用的是 API Key），运行 codex login 登录");
  home_.write(".codex/auth.json", "{,");
  EXPECT_EQ(load(LocalSource::kCodex).error().text(),
            "无法解析返回的数据：Codex 的 auth.json 不是 JSON");
}

TEST_F(LocalLoginTest, CodexHomeVariable) {
  // CODEX_HOME names the tool's own folder, so auth.json goes directly into it, with no .codex
  // level between.
  TempHome other;
  env_.set("CODEX_HOME", other.path().string());
  other.write("auth.json", R"({"tokens":{"access_token":"t"}})");
  const auto login = load(LocalSource::kCodex);
  ASSERT_TRUE(login.ok());
  EXPECT_FALSE(login->account_id);
  // The token "t" has no payload part to take an expiry from.
  EXPECT_FALSE(login->expires_at);
}

TEST_F(LocalLoginTest, KimiLoginsAndTheirBaseAddress) {
  // An empty token means the user logged out. That takes precedence over the expiry of 0, so the
  // kind is kRejected and not kExpired.
  home_.write(".kimi-code/credentials/kimi-code.json", R"({"access_token":"","expires_at":0})");
  EXPECT_EQ(load(LocalSource::kKimiCode).error().kind(), QuotaError::Kind::kRejected);
  EXPECT_EQ(local_login_probe(LocalSource::kKimiCode, env_, clock_)->state,
            LocalLoginState::kLoggedOut);

  // The expiry is written as text and in seconds, an hour from now; the loop below expects it in
  // milliseconds.
  home_.write(
      ".kimi-code/credentials/kimi-code.json",
      R"({"access_token":"k-token","expires_at":")" + std::to_string(kNow / 1000 + 3600) + "\"}");
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::optional<std::string> toml;
    std::string want;
  };
  // The variable comes first, then config.toml, then the default address. The variable is passed
  // on with its trailing blank and without an added path, but one made of blanks is skipped. Plain
  // http is refused from either source, and a broken or mistyped config.toml falls back to the
  // default without failing the login.
  const Case cases[] = {
      {"default", {}, {}, "https://api.kimi.com/coding/v1"},
      {"variable_used_unchanged",
       "https://kimi.example.test/x ",
       {},
       "https://kimi.example.test/x "},
      {"blank_variable_falls_to_toml", "   ",
       "[providers.\"managed:kimi-code\"]\nbase_url = \"https://toml.example.test\"\n",
       "https://toml.example.test"},
      {"toml_number_ignored",
       {},
       "[providers.\"managed:kimi-code\"]\nbase_url = 5\n",
       "https://api.kimi.com/coding/v1"},
      {"broken_toml_ignored", {}, "[providers\n", "https://api.kimi.com/coding/v1"},
      {"plain_http_variable_refused",
       "http://kimi.example.test",
       {},
       "https://api.kimi.com/coding/v1"},
      {"plain_http_toml_refused",
       {},
       "[providers.\"managed:kimi-code\"]\nbase_url = \"http://toml.example.test\"\n",
       "https://api.kimi.com/coding/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // env_ and the home folder are shared by all cases, so what the previous case set must be
    // cleared first. Removing a file that is not there is no error.
    env_.unset("KIMI_CODE_BASE_URL");
    if (c.variable)
      env_.set("KIMI_CODE_BASE_URL", *c.variable);
    std::filesystem::remove(home_.path() / ".kimi-code/config.toml");
    if (c.toml)
      home_.write(".kimi-code/config.toml", *c.toml);
    const auto login = load(LocalSource::kKimiCode);
    ASSERT_TRUE(login.ok());
    EXPECT_EQ(login->base_url, c.want);
    EXPECT_EQ(login->expires_at, (kNow / 1000 + 3600) * 1000);
  }
  // A base_url of blanks counts as not set.
  EXPECT_EQ(kimi_config_toml_base_url("[providers.\"managed:kimi-code\"]\nbase_url = \"  \"\n"),
            std::nullopt);
}

TEST_F(LocalLoginTest, KimiMessages) {
  EXPECT_EQ(load(LocalSource::kKimiCode).error().text(),
            "本机没有找到 Kimi Code CLI 的登录，先运行 kimi 登录");
  home_.write(".kimi-code/credentials/kimi-code.json", "nope");
  EXPECT_EQ(load(LocalSource::kKimiCode).error().text(),
            "无法解析返回的数据：Kimi CLI 的凭据不是 JSON");
  // A null token gets the same treatment as an empty one: the tool is logged out.
  home_.write(".kimi-code/credentials/kimi-code.json", R"({"access_token":null})");
  EXPECT_EQ(
      load(LocalSource::kKimiCode).error().text(),
      "本机 Kimi Code CLI 没有登录（凭据文件里是空的，可能被登出过）：运行 kimi，输入 /login 登录");
}

TEST_F(LocalLoginTest, FolderInPlaceOfTheLoginFile) {
  // Creates a folder named auth.json where the file should be. It counts as no login, for the
  // loader as well as the probe.
  std::filesystem::create_directories(home_.path() / ".codex/auth.json");
  EXPECT_EQ(load(LocalSource::kCodex).error().text(),
            "本机没有找到 Codex 的登录，先运行 codex 用 ChatGPT 账号登录");
  EXPECT_FALSE(local_login_probe(LocalSource::kCodex, env_, clock_));
}

}  // namespace
}  // namespace qm::quota
