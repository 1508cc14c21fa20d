// app/api_keys/env_commands.h — the commands of the environment export: the preview, the copy of
// the shell lines to the clipboard (cleared after the configured delay) and the choice of the key
// behind each AI tool. The current group is the settings' api_key_group when it names an
// existing api_key group; the tool choices are kept per group (the empty text for none) in the
// settings' api_key_targets. The settings lock and the vault mutex are never held together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/app/api_keys/env_export.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

// What the export would set, from the settings and every api_key item (each body read once).
// not_initialized without a vault, locked while locked; an item that cannot be read fails it.
Result<EnvExport, CmdError> apikey_env(AppState& state);

// Puts the shell lines of the export on the clipboard and answers how many variables they set.
// Refuses, before any key is read: "conflict" "这些变量名有多个 Key，先处理：" and the names
// joined by "、"; "bad_request" "没有可以导出的变量". An exported key without a text "key" gives
// not_found; a clipboard failure "clipboard" "写入剪贴板失败：" and its text. Key values are
// held only in zeroing buffers.
Result<std::uint64_t, CmdError> apikey_copy_env(AppState& state, VaultServices& services);

// Stores `id` as the tool's key for the current group (none or the empty text clears it),
// drops groups whose two choices are both empty, and saves the settings; a failed save is "io"
// "保存设置失败：" and its text, the change kept in memory. The id is not looked up. Needs an
// open, unlocked vault to learn the current group.
Result<Nothing, CmdError> apikey_set_target(AppState& state, Tool tool,
                                            std::optional<std::string> id);

}  // namespace qm::app
