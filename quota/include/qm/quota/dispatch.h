// quota/dispatch.h — one complete usage reading of one entry: its HTTP context, the check that
// the credential fits the provider, the provider's reader, and the stamped, normalised snapshot.
#pragma once

#include "qm/core/result.h"
#include "qm/quota/credential.h"
#include "qm/quota/quota_error.h"
#include "qm/quota/records.h"

namespace qm::quota {

// The reader of the provider kind. Claude and Codex take only their own tool's login (missing
// "{provider} 只能借用本机 {tool} 的登录" otherwise, before any request); OpenCode, GLM and
// DeepSeek an API key; Kimi either form.
Result<Usage, QuotaError> quota_provider_fetch(QuotaProviderKind kind, QuotaHttp& http,
                                               const QuotaContext& context,
                                               const QuotaCredential& credential);

// One reading on the calling thread, blocking for at most about the time budget: a fresh HTTP
// context, the dispatch, then the snapshot stamped with the current time and normalised at it.
// Errors are returned unchanged; nothing is retried here.
Result<Snapshot, QuotaError> quota_fetch_usage(QuotaProviderKind kind,
                                               const QuotaCredential& credential,
                                               const QuotaContext& context);

}  // namespace qm::quota
