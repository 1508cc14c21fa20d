/*
 * Takes one usage reading for a provider, from its credential to a finished snapshot. The entry
 * point wraps a single attempt, which opens an HTTP session, lets the provider's reader fill in
 * the windows, and then normalizes and stamps them. Errors travel back as result values, and
 * standard exceptions are converted to one at the outermost call.
 */
#include "qm/quota/dispatch.h"

#include <exception>

#include "qm/quota/readers.h"
#include "qm/quota/windows.h"

namespace qm::quota {
namespace {

// An API key credential gives false, and so does a login borrowed from a different tool.
bool is_login_of(const QuotaCredential& credential, LocalSource source) {
  const auto* local = std::get_if<LocalSource>(&credential);
  return local != nullptr && *local == source;
}

QuotaError borrow_refused(std::string_view provider, LocalSource source) {
  return QuotaError::missing(std::string(provider) + " 只能借用本机 " +
                             std::string(local_tool_name(source)) + " 的登录");
}

}  // namespace

Result<Usage, QuotaError> quota_provider_fetch(QuotaProviderKind kind, QuotaHttp& http,
                                               const QuotaContext& context,
                                               const QuotaCredential& credential) {
  switch (kind) {
    case QuotaProviderKind::kClaude:
      // The check belongs here because the reader below is not passed the credential and couldn't
      // notice a wrong one. The Codex case works the same way.
      if (!is_login_of(credential, LocalSource::kClaudeCode)) {
        return borrow_refused("Claude", LocalSource::kClaudeCode);
      }
      return claude_usage_fetch(http, context);
    case QuotaProviderKind::kCodex:
      if (!is_login_of(credential, LocalSource::kCodex)) {
        return borrow_refused("ChatGPT / Codex", LocalSource::kCodex);
      }
      return codex_usage_fetch(http, context);
    case QuotaProviderKind::kOpencode:
      return opencode_usage_fetch(http, credential);
    case QuotaProviderKind::kKimi:
      // Kimi accepts both a login and a key, so its reader gets the credential and does its own
      // check.
      return kimi_usage_fetch(http, context, credential);
    case QuotaProviderKind::kZhipu:
      return glm_usage_fetch(http, credential);
    case QuotaProviderKind::kDeepseek:
      // Leaves the switch for the shared return below, so that the function returns a value on
      // every path.
      break;
  }
  return deepseek_usage_fetch(http, credential);
}

namespace {

constexpr std::string_view kReadingFailed = "读取用量时出现内部错误";

Result<Snapshot, QuotaError> fetch_once(QuotaProviderKind kind, const QuotaCredential& credential,
                                        const QuotaContext& context) {
  QM_TRY_ASSIGN(QuotaHttp http,
                quota_http_new(context.transports, context.clock, context.timeouts));
  QM_TRY_ASSIGN(Usage usage, quota_provider_fetch(kind, http, context, credential));
  // The time is read after the answer arrived. The same value drives the normalizing and stamps
  // the snapshot, so the two can't disagree.
  const std::int64_t now = context.clock.wall_ms();
  quota_windows_normalize(usage.windows, now);
  return Snapshot{std::move(usage.plan), std::move(usage.windows), now};
}

}  // namespace

Result<Snapshot, QuotaError> quota_fetch_usage(QuotaProviderKind kind,
                                               const QuotaCredential& credential,
                                               const QuotaContext& context) {
  // A reading runs on its own worker thread; nothing may escape it, or the process would end.
  try {
    return fetch_once(kind, credential, context);
  } catch (const std::exception&) {
    // The exception's own text is dropped and a fixed message returned.
    return QuotaError::decoding(std::string(kReadingFailed));
  }
}

}  // namespace qm::quota
