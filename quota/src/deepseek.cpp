// The DeepSeek balance reader.
#include "qm/quota/json_members.h"
#include "qm/quota/provider_hosts.h"
#include "qm/quota/reader_rules.h"
#include "qm/quota/readers.h"

namespace qm::quota {
namespace {

// "total_balance" may be a number or a numeric string. An entry without a usable amount, or one
// that is no object, gives no window; a missing or empty currency becomes CNY.
std::optional<Window> balance_window(const Json& entry) {
  const auto amount = json_finite_f64(json_member(entry, "total_balance"));
  if (!amount)
    return std::nullopt;
  return quota_money_window(QuotaWindowId::named(QuotaWindowId::Name::kBalance), *amount,
                            json_nonempty_str(json_member(entry, "currency")).value_or("CNY"));
}

}  // namespace

Result<Usage, QuotaError> deepseek_usage_fetch(QuotaHttp& http, const QuotaCredential& credential) {
  QM_TRY_ASSIGN(const std::string_view key, quota_api_key_of(credential, "DeepSeek"));
  const std::string url = "https://" + std::string(kDeepseekApiHost) + "/user/balance";
  // The key is sent as a bearer token; a credential from which no key can be taken has already
  // returned an error above.
  const HttpHeader headers[] = {bearer_header(key)};
  QM_TRY_ASSIGN(QuotaAnswer reply, http.get(url, headers));
  QM_TRY_ASSIGN(const Json answer,
                quota_response_check(std::move(reply), "DeepSeek 的 API Key 无效或已失效"));
  const Json* infos = json_member(answer, "balance_infos");
  // A missing or wrongly typed list is a decoding error, while an empty list succeeds with no
  // windows.
  if (infos == nullptr || !infos->is_array())
    return quota_decoding_error("没有 balance_infos", answer);
  Usage usage;
  for (const Json& entry : *infos) {
    // An unusable entry is skipped, so the other currencies still appear.
    if (auto window = balance_window(entry))
      usage.windows.push_back(std::move(*window));
  }
  return usage;
}

}  // namespace qm::quota
