// quota/readers.h — the six usage readers. Each sends its provider's request through the given
// HTTP context and turns the answer into a plan and windows in the provider's order; the caller
// stamps the time and normalises the list (dispatch.h).
#pragma once

#include "qm/core/result.h"
#include "qm/quota/credential.h"
#include "qm/quota/quota_error.h"
#include "qm/quota/quota_http.h"
#include "qm/quota/records.h"

namespace qm::quota {

// Claude Code's subscription usage with the tool's own login: five-hour, weekly and Opus windows
// and extra usage in US cents; the plan is the login's.
Result<Usage, QuotaError> claude_usage_fetch(QuotaHttp& http, const QuotaContext& context);

// ChatGPT usage with Codex CLI's own login: primary and secondary windows, credits, plan.
Result<Usage, QuotaError> codex_usage_fetch(QuotaHttp& http, const QuotaContext& context);

// OpenCode Go with a linked key: rolling, weekly and monthly windows; plan "Go".
Result<Usage, QuotaError> opencode_usage_fetch(QuotaHttp& http, const QuotaCredential& credential);

// Kimi Code with Kimi Code CLI's login or a member key: current or legacy answer shape, the
// booster wallet, and the membership level as plan (from a second request when needed).
Result<Usage, QuotaError> kimi_usage_fetch(QuotaHttp& http, const QuotaContext& context,
                                           const QuotaCredential& credential);

// GLM Coding Plan with a linked key: its limits as windows and the plan level.
Result<Usage, QuotaError> glm_usage_fetch(QuotaHttp& http, const QuotaCredential& credential);

// DeepSeek with a linked key: one money window per balance entry; an empty list is no error.
Result<Usage, QuotaError> deepseek_usage_fetch(QuotaHttp& http, const QuotaCredential& credential);

}  // namespace qm::quota
