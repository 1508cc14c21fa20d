// app/hubs/wipe_steps.h — the hubs' parts of clearing this device's data of a vault: run by the
// local wipe after the vault files, and in part by the account switch when another vault takes
// the old one's place.
#pragma once

#include <functional>

namespace qm::app {

// The hubs' parts of the local wipe, run in this order after the vault files,
// the credential entries and the settings. Each subsystem sets its own part at
// start-up; an empty part is skipped. None of them may fail the wipe: they
// report their own problems.
struct WipeSteps {
  // Removes the SSH key files the key-file mode wrote and its block in the SSH
  // configuration.
  std::function<void()> remove_ssh_key_files;
  std::function<void()> files_reset;
  std::function<void()> repo_hub_reset;
  std::function<void()> secret_hub_reset;
  std::function<void()> quota_hub_reset;
  // Also deletes the agent's persisted key cache and its "agent-cache-key"
  // entry.
  std::function<void()> agent_reset;
  std::function<void()> restart_realtime;
  // Clears the web apps' browsing data (whether or not a web-app window
  // exists).
  std::function<void()> webapp_clear_data;
};

}  // namespace qm::app
