/*
 * Shared steps for the quota readers: taking a usable key out of a credential, building windows,
 * headers and error texts, and running a usage request under a local tool's login. Failures travel
 * back as QuotaError values through QM_TRY_ASSIGN. A request made with a login is repeated at most
 * once, after a 401 and only if loading the login again yields a different access token.
 */
#include "qm/quota/reader_rules.h"

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"

namespace qm::quota {

// The result is a trimmed view into the credential's own key, so the credential must outlive it. A
// key of blanks counts as not filled in.
Result<std::string_view, QuotaError> quota_api_key_of(const QuotaCredential& credential,
                                                      std::string_view label) {
  const auto* key = std::get_if<ApiKeyCredential>(&credential);
  if (key == nullptr)
    return QuotaError::missing(std::string(label) + " 要关联一条 API Key");
  const std::string_view text = trim_white_space(key->key.view());
  if (text.empty())
    return QuotaError::missing("关联的 API Key 没有填写 Key");
  return text;
}

Window quota_money_window(QuotaWindowId label, double amount, std::string currency) {
  return Window{label, MoneyKind{amount, std::move(currency)}, std::nullopt, std::nullopt};
}

Window quota_percent_window(QuotaWindowId label, double used_percent,
                            std::optional<std::int64_t> resets_at) {
  return Window{label, PercentKind{}, used_percent, resets_at};
}

std::string login_rejected_message(LocalSource source) {
  return std::string(local_tool_name(source)) + " 的登录已失效，请运行 " +
         std::string(local_tool_command(source)) + " 重新登录";
}

QuotaError no_window_error(const nlohmann::json& answer) {
  return quota_decoding_error("没有认得的用量窗口", answer);
}

HttpHeader bearer_header(std::string_view token) {
  HttpHeader header{"Authorization", SecretString()};
  // Seven is the length of "Bearer ", so a 20-byte token reserves 27 bytes and neither append has
  // to grow the buffer.
  header.value.reserve(7 + token.size());
  header.value.append("Bearer ");
  header.value.append(token);
  return header;
}

Result<LoginAnswer, QuotaError> usage_request_with_login(LocalSource source, QuotaHttp& http,
                                                         const QuotaContext& context,
                                                         const LoginRequest& request) {
  QM_TRY_ASSIGN(LocalLogin login, local_login_load(source, context.env, context.clock));
  QM_TRY_ASSIGN(QuotaAnswer answer, request(http, login));
  // Other error statuses also pass through here, left for the caller to judge.
  if (answer.status != 401)
    return LoginAnswer{std::move(answer), std::move(login)};
  // The tool may have refreshed its token since it was read; one more try with the new one.
  QM_TRY_ASSIGN(LocalLogin fresh, local_login_load(source, context.env, context.clock));
  // The same token would be refused again, so the first 401 answer is handed back with its login.
  if (fresh.access_token.bytes().size() == login.access_token.bytes().size() &&
      SecretBytes(login.access_token.bytes()).equals(fresh.access_token.bytes())) {
    return LoginAnswer{std::move(answer), std::move(login)};
  }
  // This answer is final even if it is another 401, and it is paired with the login that produced
  // it.
  QM_TRY_ASSIGN(QuotaAnswer second, request(http, fresh));
  return LoginAnswer{std::move(second), std::move(fresh)};
}

}  // namespace qm::quota
