// app/files/cache_commands.h — the local cache of file content (its totals, the trim to the
// user's limit, emptying it) and the per-device mark that keeps a file's content here.
#pragma once

#include <cstdint>
#include <string>

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/records/file_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

// The log target of the file area.
inline constexpr std::string_view kFilesLogTarget = "quivermarsh_lib::files";

// `file_cache_mb` in bytes.
std::uint64_t file_cache_limit_bytes(AppState& state);

// Trims the cache to the setting, sparing the file shown and the files in use; the outcome
// goes to the log only.
void file_cache_enforce(AppState& state, const FileHub& hub, CommandLog& log);

// `file_cache_info`: the totals and the limit; works while locked.
Result<FileCacheInfo, CmdError> file_cache_info(AppState& state);

// `file_cache_clear`: evicts every cached file that is neither shown, in use, kept offline nor
// waiting for upload (nothing without an account server), sends "files-changed" and answers the
// bytes evicted. locked when a file's offline mark must be read on a locked vault.
Result<std::uint64_t, CmdError> file_cache_clear(AppState& state, FileHub& hub, AppHandle& app);

// `file_set_offline`: stores the mark "1" (needs the unlocked vault) or deletes it (works while
// locked); the id is not looked up. Then wakes the "files" thread and sends "files-changed".
Result<Nothing, CmdError> file_set_offline(AppState& state, FileHub& hub, AppHandle& app,
                                           std::string id, bool offline);

}  // namespace qm::app
