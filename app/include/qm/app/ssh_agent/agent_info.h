// app/ssh_agent/agent_info.h — everything the SSH page shows of the agent in one record: the
// mode, the listener, the set-up of ssh, the selected group and the offered keys, the recent
// uses, the key cache and the key files; and the restart of the listener.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/command/vocabulary.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/ssh_agent/agent_records.h"
#include "qm/app/ssh_agent/agent_setup.h"
#include "qm/app/ssh_files/key_files_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/core/json/json_writer.h"
#include "qm/ssh/offered_keys.h"

namespace qm::app {

// When the agent offers this many keys or more, servers that allow about six attempts may
// refuse before the right one is tried.
inline constexpr std::size_t kTooManyOffered = 6;

struct OfferedKeyView {
  std::string id;
  std::string name;
  std::string fingerprint;
  bool from_group = false;
  bool confirm = true;
};

struct AgentCacheInfo {
  std::uint64_t count = 0;
  std::int64_t saved_at = 0;
};

struct AgentInfo {
  SshMode mode = SshMode::kAgent;
  bool running = false;
  std::optional<std::string> error;
  bool service_conflict = false;
  std::string endpoint;  // the socket path
  Setup setup;
  std::optional<ssh::GroupView> group;
  std::vector<OfferedKeyView> offered;
  bool too_many = false;
  std::vector<AgentLogEntry> recent;
  bool persist = false;
  std::optional<AgentCacheInfo> cache;  // only in the mode "agent" with persist on
  std::optional<KeyFilesStatus> files;  // only in the mode "files"
};

void write_json(core::JsonWriter& w, const AgentInfo& r);

// Never fails: a part that cannot be read shows empty or null.
AgentInfo ssh_agent_info(AppState& state, SshServices& ssh);
// Stops the listener and starts a new one, whatever the mode; never fails.
Nothing ssh_agent_restart(SshServices& ssh);

}  // namespace qm::app
