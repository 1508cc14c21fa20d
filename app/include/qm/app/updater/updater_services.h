// app/updater/updater_services.h — what the updater's checks, downloads and installations draw
// on: the settings, the hub, the windows' events, notifications, the log, the opener, its
// configuration and the program's hooks around an installation. Registered once at start-up;
// commands take it as `StateParam<UpdaterServices, "updater">`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/hubs/command_log.h"
#include "qm/app/state/app_state.h"
#include "qm/app/updater/update_config.h"
#include "qm/app/updater/update_hub.h"
#include "qm/platform/notifier.h"
#include "qm/platform/spawner.h"

namespace qm::app {

inline constexpr std::string_view kTargetUpdater = "quivermarsh_lib::updater";

// The program's part in installing: locking, cleaning up its windows, starting the new program
// file and ending this process.
struct UpdateInstallHooks {
  std::function<void()> lock_vault_now = {};
  // Runs the windows' clean-up before exit on the main thread, waiting at most 2 s; may be
  // empty (no windows).
  std::function<void()> before_exit_cleanup = {};
  // Ends this process normally once the new program has been started.
  std::function<void()> quit = {};
  // The program's own arguments (without argv[0]), handed on to the new program.
  std::vector<std::string> arguments = {};
  // This process's id, which the new program waits for before it starts.
  long pid = 0;
};

struct UpdaterServices {
  AppState& state;
  UpdateHub& hub;
  platform::Notifier& notifier;
  CommandLog& log;
  platform::Spawner& spawner;
  const UpdaterConfig& config;
  UpdateInstallHooks hooks;
};

}  // namespace qm::app
