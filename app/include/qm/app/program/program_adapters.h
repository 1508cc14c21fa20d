// app/program/program_adapters.h — what a host hands the program assembly: the facilities that
// differ between the desktop program and the headless hosts (qm-invoke, the UI test host), and
// the data folder's contents opened by the host. The desktop fills it with designated
// initialisers, the headless hosts through headless_program_adapters (headless_adapters.h); every
// reference must outlive the assembly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "qm/app/command/app_handle.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/ssh/ssh_dir.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/app/updater/update_config.h"
#include "qm/app/updater/updater_services.h"
#include "qm/app/webapps/webapp_surface.h"
#include "qm/core/vault/vault.h"
#include "qm/framework/dialogs.h"
#include "qm/gitops/http_transport.h"
#include "qm/platform/autostart.h"
#include "qm/platform/clipboard.h"
#include "qm/platform/keystore.h"
#include "qm/platform/network_cost.h"
#include "qm/platform/notifier.h"
#include "qm/platform/spawner.h"
#include "qm/platform/timers.h"
#include "qm/quota/environment.h"
#include "qm/quota/http_transport.h"
#include "qm/ssh/agent_socket.h"

namespace qm::app {

struct ProgramAdapters {
  // Where the commands' events go and the window actions they ask for.
  EventSink& events;
  ShellActions& shell;
  // The credential store behind the Secret Key, the device tokens and the agent's cache key.
  platform::Keystore& keystore;
  framework::Dialogs& dialogs;
  platform::Clipboard& clipboard;
  // The timers that clear secrets put on the clipboard.
  platform::Timers& timers;
  // Opens links, folders and the program an update starts.
  platform::Spawner& spawner;
  // The desktop notifications of the quota monitor and the updater.
  platform::Notifier& notifier;
  // Whether the connection is metered, for the downloads of files kept offline.
  platform::NetworkCost& network_cost;
  platform::Autostart& autostart;
  // The agent's confirmation window and the main window it shows for an unlock.
  AgentWindows& agent_windows;
  // The web-app window.
  WebAppSurface& webapp_surface;
  // What the quota readings run on: the environment the AI tools' logins are found through, and
  // the HTTPS client of the providers.
  const quota::Environment& quota_env;
  quota::HttpTransportFactory& quota_transports;
  // The client settings of the hosting listings (a test names its server's CA here).
  gitops::HttpsOptions git_hosting = {};
  // Where the updater looks and what it replaces, and the host's part in an installation; the
  // vault's lock before the new program starts is the assembly's.
  UpdaterConfig update_config = program_update_config();
  UpdateInstallHooks update_hooks = {};
  // Asks the main thread to close the window "preview"; none where no window shows one.
  std::function<void()> close_preview = {};
  // The commands' log, and the log of the threads and of the about page (outlives the threads).
  CommandLog& log;
  shell::LogSink& worker_log;
  // The log folder the about page opens; none when the host keeps none.
  std::optional<std::filesystem::path> log_dir = std::nullopt;
  // The user's home folder, whose .ssh the SSH areas and the repositories use.
  HomeSource home = account_home;
  std::filesystem::path agent_socket = ssh::default_agent_socket_path();
  // The runtime's task threads and blocking pool.
  std::size_t task_threads = 4;
  std::size_t blocking_threads = 16;
};

// The data folder as the host opened it: the vault file (none yet is no failure) and the
// settings read from it.
struct ProgramFolder {
  std::filesystem::path data_dir;
  std::optional<core::Vault> vault;
  Settings settings;
};

}  // namespace qm::app
