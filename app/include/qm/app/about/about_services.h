// app/about/about_services.h — what the about commands use beyond AppState,
// registered once at start-up: the log folder, the folder opener, the
// credential store, the biometric layer, the log, the other subsystems' parts
// of the local wipe and the account server.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "qm/app/shell/log_sink.h"
#include "qm/platform/biometric_key.h"
#include "qm/platform/keystore.h"
#include "qm/platform/spawner.h"

namespace qm::app {

class AccountRemoval;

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

struct AboutServices {
  // The framework's log folder of the program; none when it cannot name one.
  std::optional<std::filesystem::path> log_dir;
  platform::Spawner& spawner;
  platform::Keystore& keystore;
  platform::BiometricKeys& biometric;
  shell::LogSink& log;
  WipeSteps wipe;
  // The server steps of the account deletion and the device revocation.
  AccountRemoval& account_server;
};

}  // namespace qm::app
