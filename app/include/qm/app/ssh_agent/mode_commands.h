// app/ssh_agent/mode_commands.h — how the vault's SSH keys reach SSH clients: the switch between
// the agent, key files and neither, the one-click set-up that points ssh at the agent, and the
// key group whose keys are offered (from the SSH page or the tray).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/command/vocabulary.h"
#include "qm/app/hubs/agent_signals.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/state/app_state.h"
#include "qm/core/result.h"

namespace qm::app {

// Saves the mode, then starts the agent (and schedules the key cache) or stops it (and deletes
// the cache), puts ~/.ssh back when the mode "files" is left, wakes the key-file writer when
// it is entered, and announces "agent-changed". Answers the problems of leaving "files"; the
// same mode answers an empty list and does nothing. A failed save answers "internal" with the
// new mode already in effect in memory and nothing else done.
Result<std::vector<std::string>, CmdError> ssh_set_mode(AppState& state, SshServices& ssh,
                                                        SshMode mode);
// Writes the IdentityAgent block naming the agent's socket at the top of ~/.ssh/config, in any
// mode, and announces "agent-changed".
Result<Nothing, CmdError> ssh_agent_setup(SshServices& ssh);

// Selects the key group (none or empty: only the keys of no group), saves it, refreshes the
// tray, wakes the key-file writer, schedules the key cache and announces "agent-changed". Only
// the save can fail ("internal"); the selection is then in effect in memory alone.
Result<void, CmdError> ssh_apply_key_group(AppState& state, SshServices& ssh,
                                           std::optional<std::string> group_id);
Result<Nothing, CmdError> ssh_set_group(AppState& state, SshServices& ssh,
                                        std::optional<std::string> id);

// The tray's key-group submenu over the same operation.
class SshKeyGroups final : public SshKeyGroupFeed {
 public:
  SshKeyGroups(AppState& state, SshServices& ssh) : state_(state), ssh_(ssh) {}
  std::optional<KeyGroupMenu> key_group_menu() override;
  Result<void, CmdError> apply_key_group(std::optional<std::string> group_id) override;

 private:
  AppState& state_;
  SshServices& ssh_;
};

}  // namespace qm::app
