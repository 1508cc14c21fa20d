// app/files/content_commands.h — a file's decrypted content and its thumbnail for the pages,
// answered as raw bytes. Both run on the blocking pool.
#pragma once

#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

// `file_content`: the file's bytes, or its preview JPEG for an image or HEIC that has one.
// verify_required for a sensitive file outside the identity check, before anything is read;
// the file becomes the one shown, its part is downloaded when not all here (file_ensure_local),
// read and checked, and the cache is trimmed after. not_local when a chunk is not on this
// machine and there is no sync session, the download's errors, integrity for damaged content.
Result<RawBytes, CmdError> file_content(AppState& state, FileHub& hub, VaultServices& services,
                                        std::string id);

// `file_thumb`: the thumbnail JPEG, blurred for a sensitive file outside the identity check,
// or an empty body when there is none to give (none recorded, not on this machine — which wakes
// the "files" thread — or unreadable, which is logged). Fails only on the item lookup.
Result<RawBytes, CmdError> file_thumb(AppState& state, FileHub& hub, VaultServices& services,
                                      std::string id);

}  // namespace qm::app
