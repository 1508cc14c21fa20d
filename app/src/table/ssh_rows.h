// app/table/ssh_rows.h — the SSH key and agent commands: the agent's information, mode,
// restart, set-up and key group, the confirmation window's two, keeping keys while locked, import,
// generation and scan, export, and the key item commands.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/ssh/key_export_commands.h"
#include "qm/app/ssh/key_import_commands.h"
#include "qm/app/ssh/key_item_commands.h"
#include "qm/app/ssh_agent/agent_commands.h"
#include "qm/app/ssh_agent/agent_info.h"
#include "qm/app/ssh_agent/agent_vocabulary.h"
#include "qm/app/ssh_agent/mode_commands.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/secret_args.h"

namespace qm::app {

using SshStateParam = StateParam<AppState, "state">;
using SshServicesParam = StateParam<SshServices, "ssh">;
using SshIdParam = ArgParam<"id", arg_string>;

// Ties the SSH commands to their bodies, covering the agent, its confirmation window and the
// stored keys. The two confirmation commands talk only to `AgentHub` and run as `kDirect`; the
// other rows draw on the app state, the SSH services or both. Confirmation requests are numbered,
// so their `id` is read by `arg_u64`, while a key's `id` is a string. An `SshIdParam` therefore
// can't stand in for the confirmation `id`, although both carry the same label.
inline constexpr std::array kSshRows = {
    command<"ssh_confirm_pending", Mode::kDirect, &ssh_confirm_pending,
            StateParam<AgentHub, "hub">>(),
    command<"ssh_confirm_answer", Mode::kDirect, &ssh_confirm_answer, StateParam<AgentHub, "hub">,
            ArgParam<"id", arg_u64>, ArgParam<"answer", arg_enum<ConfirmAnswer>>>(),
    command<"ssh_agent_info", Mode::kPool, &ssh_agent_info, SshStateParam, SshServicesParam>(),
    command<"ssh_set_mode", Mode::kPool, &ssh_set_mode, SshStateParam, SshServicesParam,
            ArgParam<"mode", arg_enum<SshMode>>>(),
    command<"ssh_agent_restart", Mode::kTask, &ssh_agent_restart, SshServicesParam>(),
    command<"ssh_agent_setup", Mode::kPool, &ssh_agent_setup, SshServicesParam>(),
    command<"ssh_set_group", Mode::kTask, &ssh_set_group, SshStateParam, SshServicesParam,
            ArgParam<"id", arg_opt_string>>(),
    command<"ssh_agent_persist", Mode::kPool, &ssh_agent_persist, SshStateParam, SshServicesParam,
            ArgParam<"enabled", arg_bool>>(),
    command<"ssh_scan", Mode::kPool, &ssh_scan, SshStateParam, SshServicesParam>(),
    command<"ssh_import", Mode::kPool, &ssh_import, SshStateParam, SshServicesParam,
            ArgParam<"path", arg_opt_string>, ArgParam<"pem", arg_opt_secret>,
            ArgParam<"passphrase", arg_opt_secret>, ArgParam<"name", arg_opt_string>,
            ArgParam<"groupId", arg_opt_string>>(),
    command<"ssh_generate", Mode::kTask, &ssh_generate, SshStateParam, SshServicesParam,
            ArgParam<"name", arg_string>, ArgParam<"comment", arg_opt_string>,
            ArgParam<"groupId", arg_opt_string>>(),
    command<"ssh_copy_public", Mode::kTask, &ssh_copy_public, SshStateParam, SshServicesParam,
            SshIdParam>(),
    command<"ssh_open_site", Mode::kDirect, &ssh_open_site, SshServicesParam,
            ArgParam<"site", arg_string>>(),
    command<"ssh_pick_export", Mode::kPool, &ssh_pick_export, SshStateParam, SshServicesParam,
            SshIdParam>(),
    command<"ssh_export", Mode::kPool, &ssh_export, SshStateParam, SshIdParam,
            ArgParam<"path", arg_string>, ArgParam<"passphrase", arg_opt_secret>>(),
    command<"ssh_exported", Mode::kTask, &ssh_exported, SshStateParam, SshIdParam>(),
    command<"ssh_forget_export", Mode::kTask, &ssh_forget_export, SshStateParam, SshIdParam>(),
    command<"ssh_set_flag", Mode::kTask, &ssh_set_flag, SshStateParam, SshServicesParam, SshIdParam,
            ArgParam<"flag", arg_string>, ArgParam<"value", arg_bool>>(),
};

}  // namespace qm::app
