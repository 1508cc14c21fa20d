#include "qm/quota/local_login.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_wipe.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/secure_memory.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/quota/json_members.h"
#include "qm/quota/kimi_config.h"
#include "qm/quota/plan_name.h"
#include "qm/quota/provider_hosts.h"
#include "qm/quota/quota_time.h"

namespace qm::quota {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kExpiryMarginMs = 60'000;

struct SourceInfo {
  std::string_view id;
  std::string_view tool;
  std::string_view command;
  std::string_view variable;
  std::string_view default_folder;
  std::string_view login_file;
  std::string_view absent_message;
};

constexpr std::array<SourceInfo, 3> kSources = {{
    {"claude-code", "Claude Code", "claude", "CLAUDE_CONFIG_DIR", ".claude", ".credentials.json",
     "本机没有找到 Claude Code 的登录，先运行 claude 登录订阅账号"},
    {"codex", "Codex CLI", "codex", "CODEX_HOME", ".codex", "auth.json",
     "本机没有找到 Codex 的登录，先运行 codex 用 ChatGPT 账号登录"},
    {"kimi-code", "Kimi Code CLI", "kimi", "KIMI_CODE_HOME", ".kimi-code",
     "credentials/kimi-code.json", "本机没有找到 Kimi Code CLI 的登录，先运行 kimi 登录"},
}};

const SourceInfo& info(LocalSource source) {
  return kSources[static_cast<std::size_t>(source)];
}

// Login files hold a token or two; a larger file is refused rather than read whole.
constexpr std::size_t kMaxLoginFileBytes = std::size_t{1} << 20;

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The JWT payload's "exp"; any failure on the way leaves the expiry unknown. The signature is
// not checked: the token is only forwarded, and the expiry only decides whether to try.
std::optional<std::int64_t> jwt_expiry(std::string_view token) {
  const std::size_t first = token.find('.');
  if (first == std::string_view::npos)
    return std::nullopt;
  std::string_view payload = token.substr(first + 1);
  payload = payload.substr(0, payload.find('.'));
  while (!payload.empty() && payload.back() == '=')
    payload.remove_suffix(1);
  const auto bytes = base64_decode(payload, Base64Alphabet::kUrlNoPadding);
  if (!bytes)
    return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto claims = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (claims.is_discarded())
    return std::nullopt;
  return quota_time_from_json(json_member(claims, "exp"));
}

// The token of a string member of at least one byte, taken into a zeroing buffer.
std::optional<SecretString> token_member(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string())
    return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty())
    return std::nullopt;
  return SecretString(text);
}

using Parser = Result<LocalLogin, QuotaError> (*)(std::string_view);

Parser parser_of(LocalSource source) {
  switch (source) {
    case LocalSource::kClaudeCode:
      return claude_credentials_parse;
    case LocalSource::kCodex:
      return codex_auth_parse;
    case LocalSource::kKimiCode:
      break;
  }
  return kimi_credentials_parse;
}

// A configured Kimi base address: usable when not blank and https.
std::optional<std::string> usable_base(std::string value) {
  if (trim_white_space(value).empty() || !is_https_url(value))
    return std::nullopt;
  return value;
}

std::optional<std::string> kimi_config_base_url(const fs::path& folder) {
  auto text = login_file_read(folder / "config.toml");
  if (!text.ok())
    return std::nullopt;
  return kimi_config_toml_base_url(text->view());
}

std::string kimi_base_url_of(const Environment& env) {
  if (auto value = env.get("KIMI_CODE_BASE_URL"); value && is_valid_utf8(*value)) {
    if (auto base = usable_base(std::move(*value)))
      return *base;
  }
  if (const auto folder = tool_config_dir(LocalSource::kKimiCode, env)) {
    if (auto configured = kimi_config_base_url(*folder)) {
      if (auto base = usable_base(std::move(*configured)))
        return *base;
    }
  }
  return "https://" + std::string(kKimiCodeHostCn) + std::string(kKimiCodingPath);
}

// Reads and parses the login file; the text is zeroed as it goes out of scope, parsed or not.
Result<LocalLogin, QuotaError> read_and_parse(LocalSource source, const fs::path& path) {
  QM_TRY_ASSIGN(const SecretString text, login_file_read(path));
  return parser_of(source)(text.view());
}

bool expires_soon(const LocalLogin& login, const Clock& clock) {
  const std::int64_t now = clock.wall_ms();
  return login.expires_at && *login.expires_at <= now + kExpiryMarginMs;
}

}  // namespace

std::string_view local_source_id(LocalSource source) {
  return info(source).id;
}
std::string_view local_tool_name(LocalSource source) {
  return info(source).tool;
}
std::string_view local_tool_command(LocalSource source) {
  return info(source).command;
}

std::string local_credential_ref(LocalSource source) {
  return "local:" + std::string(local_source_id(source));
}

std::optional<LocalSource> local_credential_parse(std::string_view text) {
  for (const auto source :
       {LocalSource::kClaudeCode, LocalSource::kCodex, LocalSource::kKimiCode}) {
    if (text == local_credential_ref(source))
      return source;
  }
  return std::nullopt;
}

std::optional<fs::path> tool_config_dir(LocalSource source, const Environment& env) {
  if (const auto value = env.get(info(source).variable); value && !value->empty()) {
    return fs::path(*value);
  }
  const auto home = home_folder(env);
  if (!home)
    return std::nullopt;
  return *home / info(source).default_folder;
}

std::optional<fs::path> local_login_path(LocalSource source, const Environment& env) {
  const auto folder = tool_config_dir(source, env);
  if (!folder)
    return std::nullopt;
  return *folder / info(source).login_file;
}

std::string_view local_login_state_name(LocalLoginState state) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "not_found", "not_logged_in", "api_key_mode", "logged_out", "expired", "ready", "locked"};
  return kNames[static_cast<std::size_t>(state)];
}

Result<SecretString, QuotaError> login_file_read(const fs::path& path) {
  const auto unreadable = [&](std::string_view reason) {
    return QuotaError::missing("读不了 " + path.string() + "：" + std::string(reason));
  };
  auto read = read_secret_file(path, kMaxLoginFileBytes, FileLinks::kFollow);
  if (!read.ok())
    return unreadable(read.error().text());
  SecretString text = std::move(read).value();
  if (!is_valid_utf8(text.view()))
    return unreadable("文件不是 UTF-8 文本");
  return text;
}

Result<LocalLogin, QuotaError> claude_credentials_parse(std::string_view text) {
  const core::WipedJson doc = core::json_parse_wiped(text);
  if (doc->is_discarded())
    return QuotaError::decoding("Claude Code 的凭据不是 JSON");
  const auto* oauth = json_member(*doc, "claudeAiOauth");
  auto token = oauth ? token_member(json_member(*oauth, "accessToken")) : std::nullopt;
  if (!token) {
    return QuotaError::missing(
        "Claude Code 没有保存订阅账号的登录（可能用的是 API Key），运行 claude 后用 /login 登录");
  }
  LocalLogin login;
  login.access_token = std::move(*token);
  login.expires_at = quota_time_from_json(json_member(*oauth, "expiresAt"));
  if (const auto* type = json_member(*oauth, "subscriptionType"); type && type->is_string()) {
    login.plan = capitalize_first(type->get_ref<const std::string&>());
  }
  return login;
}

Result<LocalLogin, QuotaError> codex_auth_parse(std::string_view text) {
  const core::WipedJson doc = core::json_parse_wiped(text);
  if (doc->is_discarded())
    return QuotaError::decoding("Codex 的 auth.json 不是 JSON");
  const auto* tokens = json_member(*doc, "tokens");
  auto token = tokens ? token_member(json_member(*tokens, "access_token")) : std::nullopt;
  if (!token) {
    return QuotaError::missing(
        "Codex 没有用 ChatGPT 账号登录（可能用的是 API Key），运行 codex login 登录");
  }
  LocalLogin login;
  login.expires_at = jwt_expiry(token->view());
  login.access_token = std::move(*token);
  login.account_id = json_nonempty_str(json_member(*tokens, "account_id"));
  return login;
}

Result<LocalLogin, QuotaError> kimi_credentials_parse(std::string_view text) {
  const core::WipedJson doc = core::json_parse_wiped(text);
  if (doc->is_discarded())
    return QuotaError::decoding("Kimi CLI 的凭据不是 JSON");
  auto token = token_member(json_member(*doc, "access_token"));
  if (!token) {
    return QuotaError::rejected(
        "本机 Kimi Code CLI 没有登录（凭据文件里是空的，可能被登出过）：运行 kimi，输入 /login "
        "登录");
  }
  LocalLogin login;
  login.access_token = std::move(*token);
  login.expires_at = quota_time_from_json(json_member(*doc, "expires_at"));
  return login;
}

Result<LocalLogin, QuotaError> local_login_load(LocalSource source, const Environment& env,
                                                const Clock& clock) {
  const auto path = local_login_path(source, env);
  if (!path || !is_file(*path)) {
    return QuotaError::missing(std::string(info(source).absent_message));
  }
  QM_TRY_ASSIGN(LocalLogin login, read_and_parse(source, *path));
  if (source == LocalSource::kKimiCode)
    login.base_url = kimi_base_url_of(env);
  if (expires_soon(login, clock)) {
    return QuotaError::expired(std::string(info(source).tool) + " 的登录 token 已过期，打开 " +
                               std::string(info(source).command) + " 用一下即可恢复");
  }
  return login;
}

std::optional<LoginProbe> local_login_probe(LocalSource source, const Environment& env,
                                            const Clock& clock) {
  const auto path = local_login_path(source, env);
  if (!path)
    return std::nullopt;
  if (source == LocalSource::kClaudeCode && !is_file(*path))
    return std::nullopt;
  auto text = login_file_read(*path);
  if (!text.ok())
    return std::nullopt;
  const auto login = parser_of(source)(text->view());
  if (!login.ok()) {
    const bool emptied = login.error().kind() == QuotaError::Kind::kRejected;
    return LoginProbe{emptied ? LocalLoginState::kLoggedOut : LocalLoginState::kApiKeyMode, {}};
  }
  const auto state =
      expires_soon(*login, clock) ? LocalLoginState::kExpired : LocalLoginState::kReady;
  return LoginProbe{state, login->expires_at};
}

}  // namespace qm::quota
