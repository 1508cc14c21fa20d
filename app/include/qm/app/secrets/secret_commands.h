// app/secrets/secret_commands.h — the commands of a repository's secret files: the list with
// each file's last state, the scan for candidates, tracking, scope, local exclusion, untracking,
// resolution by choosing a version, the comparison of versions and the request for a pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/secrets/secret_diff.h"
#include "qm/app/secrets/secret_records.h"
#include "qm/app/secrets/secret_services.h"
#include "qm/app/secrets/secret_track_entry.h"
#include "qm/core/result.h"

namespace qm::app {

// "device" when a "."-separated piece of the file name is exactly "local", else "all".
Scope secret_suggest_scope(std::string_view path);

Nothing secret_check(SecretServices& secrets);
Result<std::vector<SecretFileView>, CmdError> secret_list(SecretServices& secrets,
                                                          std::optional<std::string> repo_id);
Result<std::vector<SecretCandidate>, CmdError> secret_scan(SecretServices& secrets,
                                                           std::string repo_id);
Result<TrackResult, CmdError> secret_track(SecretServices& secrets, std::string repo_id,
                                           std::vector<TrackEntry> entries);
Result<Nothing, CmdError> secret_untrack(SecretServices& secrets, std::string id);
Result<Nothing, CmdError> secret_set_scope(SecretServices& secrets, std::string id, Scope scope);
Result<Nothing, CmdError> secret_resolve(SecretServices& secrets, std::string id, Choice choice);
Result<SecretDiff, CmdError> secret_diff(SecretServices& secrets, std::string id);
Result<Nothing, CmdError> secret_exclude(SecretServices& secrets, std::string id);

}  // namespace qm::app
