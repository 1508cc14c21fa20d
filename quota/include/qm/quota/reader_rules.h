// quota/reader_rules.h — what the six usage readers share: the API-key check, the request made
// with a tool's own login and repeated once after 401, window builders and common messages.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/result.h"
#include "qm/quota/credential.h"
#include "qm/quota/quota_error.h"
#include "qm/quota/quota_http.h"
#include "qm/quota/records.h"

namespace qm::quota {

// The key text of an API-key credential trimmed of white space, as a view into the credential.
// Fails with missing "{label} 要关联一条 API Key" for a local login and "关联的 API Key 没有填写
// Key" for a blank key; nothing is sent in either case.
Result<std::string_view, QuotaError> quota_api_key_of(const QuotaCredential& credential,
                                                      std::string_view label);

// A money window without percentage or reset time.
Window quota_money_window(QuotaWindowId label, double amount, std::string currency);

// A percent window.
Window quota_percent_window(QuotaWindowId label, double used_percent,
                            std::optional<std::int64_t> resets_at);

// "{tool} 的登录已失效，请运行 {command} 重新登录".
std::string login_rejected_message(LocalSource source);

// decoding "没有认得的用量窗口：{excerpt of the answer}".
QuotaError no_window_error(const nlohmann::json& answer);

// The "Authorization" header "Bearer {token}".
HttpHeader bearer_header(std::string_view token);

struct LoginAnswer {
  QuotaAnswer answer;
  LocalLogin login;
};

// Sends the provider's request with the login's token.
using LoginRequest = std::function<Result<QuotaAnswer, QuotaError>(QuotaHttp&, const LocalLogin&)>;

// Loads the tool's login and sends the request with it. On 401 the login is loaded again; when
// its token changed the request is sent once more with it, else the first answer is returned.
// Any other status is returned as it is, for the reader to check; 403 is never retried.
Result<LoginAnswer, QuotaError> usage_request_with_login(LocalSource source, QuotaHttp& http,
                                                         const QuotaContext& context,
                                                         const LoginRequest& request);

}  // namespace qm::quota
