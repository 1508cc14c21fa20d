// app/files/file_item_commands.h — a file item's record for its detail view, and the change of
// the facts the user edits (name, category, sensitivity, tags, notes). Both run as tasks under
// one hold of the vault mutex; neither touches the content.
#pragma once

#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/argument_records.h"
#include "qm/app/records/file_records.h"
#include "qm/app/records/item_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::string_view kBadFileName = "文件名不能为空，也不能包含 / 和 \\";
inline constexpr std::string_view kUnknownCategory = "未知的分类";

// `file_get`: the record of a file item (one in the trash too): body members as they read,
// defaults where missing or mistyped, an unknown category as "other"; whether all its content
// is here (rows of vanished blob files are cleaned up on the way), kept offline, or uploading.
// "not_found" for an unknown id or an item of another type.
Result<FileView, CmdError> file_get(AppState& state, std::string id);

// `file_update`: applies the patch to a copy of the body and stores it as a new version; a
// member left out or null keeps its value. The name is trimmed and must be 1 to 255 characters
// without "/" or "\" (bad_request kBadFileName); the category one of the four (bad_request
// kUnknownCategory); tags are trimmed, emptied ones dropped, the first 50 kept, and a tag equal
// to the one before it dropped. Nothing is stored when a check fails. Announces
// "items-changed" and answers the item's summary.
Result<ItemSummary, CmdError> file_update(AppState& state, VaultServices& services, std::string id,
                                          MetaPatch patch);

// The tag rule of file_update.
std::vector<std::string> normalize_file_tags(const std::vector<std::string>& tags);

}  // namespace qm::app
