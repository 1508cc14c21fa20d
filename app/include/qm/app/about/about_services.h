// app/about/about_services.h — what the about commands use beyond AppState,
// registered once at start-up: the log folder, the folder opener, the
// credential store, the biometric layer, the log, the other subsystems' parts
// of the local wipe and the account server.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "qm/app/command/state_registry.h"
#include "qm/app/hubs/wipe_steps.h"
#include "qm/app/shell/log_sink.h"
#include "qm/platform/biometric_key.h"
#include "qm/platform/keystore.h"
#include "qm/platform/spawner.h"

namespace qm::app {

// The log target of the about page's commands and the local wipe.
inline constexpr std::string_view kTargetAbout = "quivermarsh_lib::about";

class AccountRemoval;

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

// Registers the services, and beside them their wipe steps and their log for the commands of
// other areas that take only those (the account switch resets the hubs and logs the switch).
inline void manage_about_services(StateRegistry& states, AboutServices& about) {
  states.manage<AboutServices>(about);
  states.manage<WipeSteps>(about.wipe);
  states.manage<shell::LogSink>(about.log);
}

}  // namespace qm::app
