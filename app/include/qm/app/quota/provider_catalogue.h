// app/quota/provider_catalogue.h — the six services whose quota the monitor reads: their
// labels, which API keys can serve them and which local AI tool's login can.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "qm/quota/local_login.h"
#include "qm/quota/records.h"

namespace qm::app {

struct QuotaCatalogueRow {
  quota::QuotaProviderKind kind;
  std::string_view label;
  // The API-key provider id whose keys serve the service; none when only a local login does.
  std::optional<std::string_view> key_provider;
  std::optional<quota::LocalSource> local;
  bool experimental;
};

inline constexpr std::array<QuotaCatalogueRow, 6> kQuotaCatalogue = {{
    {quota::QuotaProviderKind::kClaude, "Claude", std::nullopt, quota::LocalSource::kClaudeCode,
     false},
    {quota::QuotaProviderKind::kCodex, "ChatGPT / Codex", std::nullopt, quota::LocalSource::kCodex,
     false},
    {quota::QuotaProviderKind::kOpencode, "OpenCode Go", "opencode", std::nullopt, false},
    {quota::QuotaProviderKind::kKimi, "Kimi Code", "kimi", quota::LocalSource::kKimiCode, true},
    {quota::QuotaProviderKind::kZhipu, "GLM Coding Plan", "zhipu", std::nullopt, false},
    {quota::QuotaProviderKind::kDeepseek, "DeepSeek", "deepseek", std::nullopt, false},
}};

inline const QuotaCatalogueRow& quota_catalogue_row(quota::QuotaProviderKind kind) {
  return kQuotaCatalogue[static_cast<std::size_t>(kind)];
}

}  // namespace qm::app
