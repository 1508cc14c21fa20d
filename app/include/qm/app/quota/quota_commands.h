// app/quota/quota_commands.h — the quota page's commands: the entries with their live state,
// refreshes, the readable services, the local AI tools' login states and the entries that
// could be added with one click.
#pragma once

#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/quota/quota_records.h"
#include "qm/app/quota/quota_services.h"
#include "qm/core/result.h"
#include "qm/quota/program_finder.h"

namespace qm::app {

// `quota_list`: every entry in vault order with what the hub knows of it, after synchronising
// the hub (stored snapshots loaded once, nothing read from the network). "not_initialized"
// without a vault, "locked" while locked.
Result<std::vector<QuotaEntryView>, CmdError> quota_list(QuotaServices& services);

// `quota_refresh`: one pass now over the listed entries (an empty list: all of them); answers
// after the pass. `quota_refresh_stale`: one pass over the due entries. Neither fails.
Nothing quota_refresh(QuotaServices& services, std::vector<std::string> ids, bool interactive);
Nothing quota_refresh_stale(QuotaServices& services);

// `quota_providers`: the six services, each local tool's login looked for afresh.
std::vector<QuotaProviderView> quota_providers(QuotaServices& services);

// `quota_tools`: the login state of Claude Code, Codex CLI and Kimi Code CLI, in that order.
std::vector<quota::QuotaSourceState> quota_tools(QuotaServices& services);

// `quota_suggestions`: the local logins found on this computer, then the api_key items that can
// serve a service, that no entry uses yet.
Result<std::vector<QuotaSuggestion>, CmdError> quota_suggestions(QuotaServices& services);

}  // namespace qm::app
