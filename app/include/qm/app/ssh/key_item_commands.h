// app/ssh/key_item_commands.h — the small commands on one SSH key item of the SSH page: copying
// its public key, switching its two flags, and opening a hosting site's SSH-key page.
#pragma once

#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/state/app_state.h"
#include "qm/core/result.h"

namespace qm::app {

// The key's public line on the clipboard as plain text, not cleared later; "not_found" "没有公钥"
// when the item has none, "clipboard" "写入剪贴板失败：…".
Result<Nothing, CmdError> ssh_copy_public(AppState& state, SshServices& ssh, std::string id);

// Sets "agent_enabled" or "require_confirm" ("bad_request" "未知开关" for any other name) of an
// ssh_key item, keeping the old body in its history, then "items-changed" and "agent-changed".
Result<Nothing, CmdError> ssh_set_flag(AppState& state, SshServices& ssh, std::string id,
                                       std::string flag, bool value);

// The SSH-key page of "github", "gitlab" or "gitee" in the default browser ("bad_request"
// "未知网站" for any other key, "open" when the opener cannot start).
Result<Nothing, CmdError> ssh_open_site(SshServices& ssh, std::string site);

}  // namespace qm::app
