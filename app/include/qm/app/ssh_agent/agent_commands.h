// app/ssh_agent/agent_commands.h — the commands of the agent itself: the confirmation window's
// reading and answering of the queued signing requests, and keeping the keys available while
// the vault is locked.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/ssh_agent/agent_vocabulary.h"
#include "qm/app/state/app_state.h"
#include "qm/core/result.h"

namespace qm::app {

// The first queued request with the queue's length, or null; never fails.
std::optional<PendingConfirm> ssh_confirm_pending(AgentHub& hub);
// Answers the queued request with that id ("remember" also those of the same key and client);
// an unknown id changes nothing; never fails.
Nothing ssh_confirm_answer(AgentHub& hub, std::uint64_t id, ConfirmAnswer answer);
// Saves the setting; on schedules a cache save (written at the next unlock while locked), off
// deletes the cache and its keys. Then "agent-changed". Only the settings save can fail.
Result<Nothing, CmdError> ssh_agent_persist(AppState& state, SshServices& ssh, bool enabled);

}  // namespace qm::app
