// app/ssh_agent/agent_setup.h — making ssh use the agent: OpenSSH on Linux finds an agent only
// through SSH_AUTH_SOCK or an IdentityAgent setting, so the set-up puts an IdentityAgent block
// naming our socket at the very top of ~/.ssh/config, and the check asks OpenSSH itself which
// agent it would use. git's core.sshCommand is only reported.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"

namespace qm::app {

struct Setup {
  bool configured = false;                 // ssh would reach our socket
  std::optional<std::string> config_path;  // ~/.ssh/config; none when the home is unknown
  std::optional<std::string> snippet;      // the block the set-up writes
  std::optional<std::string> git_ssh_command;
};

void write_json(core::JsonWriter& w, const Setup& r);

// Each ssh or git run here ends after this long, so a hung program holds no worker for ever.
inline constexpr std::chrono::seconds kSetupRunLimit{30};

// Whether `ssh -F <ssh_dir>/config -G localhost` names the socket as its identityagent (the
// user's configuration is the one OpenSSH reads first, so its value wins), with git's global
// core.sshCommand beside it. Never fails: what cannot be run counts as not configured.
Setup agent_setup_check(const std::optional<std::filesystem::path>& ssh_dir,
                        const std::filesystem::path& socket);

// Writes the IdentityAgent block at the top of <ssh_dir>/config (the folder created 0700 when
// missing), the user's configuration backed up once first. Fails with "io".
Result<void, CmdError> agent_setup_write(const std::filesystem::path& ssh_dir,
                                         const std::filesystem::path& socket);

}  // namespace qm::app
