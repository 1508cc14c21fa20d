// quota/local_login.h — the logins that Claude Code, Codex CLI and Kimi Code CLI keep in files of
// their own: where they are, how they are read, when a token counts as expired, and the state
// the tool overview shows. The files are only ever read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/clock.h"
#include "qm/core/util/secret.h"
#include "qm/quota/environment.h"
#include "qm/quota/quota_error.h"

namespace qm::quota {

// The tool whose login is borrowed, in its fixed order.
enum class LocalSource : std::uint8_t { kClaudeCode = 0, kCodex = 1, kKimiCode = 2 };

// "claude-code", "codex", "kimi-code".
std::string_view local_source_id(LocalSource source);
// "Claude Code", "Codex CLI", "Kimi Code CLI".
std::string_view local_tool_name(LocalSource source);
// The tool's command and program name: "claude", "codex", "kimi".
std::string_view local_tool_command(LocalSource source);

// "local:" followed by the source id.
std::string local_credential_ref(LocalSource source);
// The exact inverse of local_credential_ref (case-sensitive); nullopt for any other text.
std::optional<LocalSource> local_credential_parse(std::string_view text);

// The tool's folder: its variable (CLAUDE_CONFIG_DIR, CODEX_HOME, KIMI_CODE_HOME) when set and
// not empty, else ".claude", ".codex" or ".kimi-code" in the home folder; nullopt when the
// variable is unset and the home folder is unknown.
std::optional<std::filesystem::path> tool_config_dir(LocalSource source, const Environment& env);
// The folder joined with the login file ".credentials.json", "auth.json" or
// "credentials/kimi-code.json".
std::optional<std::filesystem::path> local_login_path(LocalSource source, const Environment& env);

// A login as read from a tool's file. The token is zeroed when the login is released.
struct LocalLogin {
  std::optional<std::int64_t> expires_at;
  SecretString access_token;
  // Claude Code only: the subscription type, first character upper-cased.
  std::optional<std::string> plan;
  // Codex CLI only.
  std::optional<std::string> account_id;
  // Kimi Code CLI only; always present after local_login_load.
  std::optional<std::string> base_url;
};

// The state of a tool's login as the tool overview shows it, in its fixed order.
enum class LocalLoginState : std::uint8_t {
  kNotFound = 0,
  kNotLoggedIn = 1,
  kApiKeyMode = 2,
  kLoggedOut = 3,
  kExpired = 4,
  kReady = 5,
  kLocked = 6,
};

// "not_found", "not_logged_in", "api_key_mode", "logged_out", "expired", "ready", "locked".
std::string_view local_login_state_name(LocalLoginState state);

// The whole file as UTF-8 text in a zeroing buffer; missing "读不了 {path}：{reason}" when it
// cannot be read or is not UTF-8.
Result<SecretString, QuotaError> login_file_read(const std::filesystem::path& path);

// The three file formats. Fail with decoding when the text is not JSON, with missing (Claude
// Code, Codex CLI) or rejected (Kimi Code CLI) when there is no token.
Result<LocalLogin, QuotaError> claude_credentials_parse(std::string_view text);
Result<LocalLogin, QuotaError> codex_auth_parse(std::string_view text);
Result<LocalLogin, QuotaError> kimi_credentials_parse(std::string_view text);

// The login as the readers use it. Fails with the tool's missing message when the file is not a
// regular file, with the parser's error, or with expired when the token expires within 60 s.
// For Kimi Code CLI the base URL comes from KIMI_CODE_BASE_URL, else config.toml, else the
// default Kimi Code API base; only https addresses are taken.
Result<LocalLogin, QuotaError> local_login_load(LocalSource source, const Environment& env,
                                                const Clock& clock);

struct LoginProbe {
  LocalLoginState state = LocalLoginState::kNotFound;
  // Given with the states expired and ready when the file names an expiry.
  std::optional<std::int64_t> expires_at;
};

// The login state for the tool overview; nullopt when no login file can be read. Never fails.
std::optional<LoginProbe> local_login_probe(LocalSource source, const Environment& env,
                                            const Clock& clock);

}  // namespace qm::quota
