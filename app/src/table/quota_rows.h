// app/table/quota_rows.h — the commands of the AI subscriptions' quota: the entries with their
// live state, refreshes, the readable services, the local tools and the one-click suggestions.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/quota/quota_commands.h"

namespace qm::app {

using QuotaParam = StateParam<QuotaServices, "quota">;

inline constexpr std::array kQuotaRows = {
    command<"quota_list", Mode::kTask, &quota_list, QuotaParam>(),
    command<"quota_refresh", Mode::kPool, &quota_refresh, QuotaParam,
            ArgParam<"ids", arg_string_list>, ArgParam<"interactive", arg_bool>>(),
    command<"quota_refresh_stale", Mode::kPool, &quota_refresh_stale, QuotaParam>(),
    command<"quota_providers", Mode::kPool, &quota_providers, QuotaParam>(),
    command<"quota_suggestions", Mode::kPool, &quota_suggestions, QuotaParam>(),
    command<"quota_tools", Mode::kPool, &quota_tools, QuotaParam>(),
};

}  // namespace qm::app
