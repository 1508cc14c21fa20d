// qm-invoke: runs the back end's commands from standard input, one call per line, for scripted
// use by tests and from a shell. See invoke_script.h for the line protocol.
//
// Like the program, it works over the data folder its environment names ($XDG_DATA_HOME/
// quivermarsh, by default ~/.local/share/quivermarsh) and, in the SSH mode "agent", serves the
// SSH agent while it runs; the socket's path is written on standard error once it listens, so a
// script can point SSH_AUTH_SOCK at it.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "qm/app/about/about_services.h"
#include "qm/app/about/autostart_commands.h"
#include "qm/app/about/program_wipe_steps.h"
#include "qm/app/about/sync_account_removal.h"
#include "qm/app/command/invoke_script.h"
#include "qm/app/command/state_check.h"
#include "qm/app/files/files_subsystem.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/quota/quota_subsystem.h"
#include "qm/app/repos/repos_subsystem.h"
#include "qm/app/secrets/secrets_subsystem.h"
#include "qm/app/shell/headless_shortcuts.h"
#include "qm/app/shell/stderr_log.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/ssh_agent/ssh_agent_subsystem.h"
#include "qm/app/ssh_files/ssh_files_subsystem.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/settings_file.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_subsystem.h"
#include "qm/app/table/headless_backend.h"
#include "qm/app/updater/updater_subsystem.h"
#include "qm/app/vault/vault_services.h"
#include "qm/app/webapps/recording_webapp_surface.h"
#include "qm/app/webapps/webapps_subsystem.h"
#include "qm/core/util/clock.h"
#include "qm/core/vault/vault.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/gitops/child_registry.h"
#include "qm/platform/biometric_key.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/keystore.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_autostart.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/platform/network_cost.h"
#include "qm/platform/notifier.h"
#include "qm/platform/recording_spawner.h"
#include "qm/platform/secret_clipboard.h"
#include "qm/quota/environment.h"
#include "qm/quota/https_transport.h"
#include "zeroing_fd_buffers.h"

namespace {

namespace fs = std::filesystem;

fs::path data_folder() {
  if (const char* v = std::getenv("XDG_DATA_HOME"); v != nullptr && *v == '/')
    return fs::path(v) / "quivermarsh";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / ".local/share/quivermarsh";
}

}  // namespace

int main() {
  using namespace qm;
  // Standard output carries the answers alone; the log goes to standard error.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("qm-invoke"));

  const fs::path data_dir = data_folder();
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  app::LoadedSettings loaded = app::settings_load(data_dir, qm::now_ms());
  std::optional<core::Vault> vault;
  if (auto opened = core::vault_open(data_dir / app::kVaultFileName); opened.ok()) {
    vault.emplace(std::move(opened).value());
  } else if (opened.error().kind() != core::VaultError::Kind::kNotCreated) {
    std::cerr << "qm-invoke: " << opened.error().message() << '\n';
    return 1;
  }
  app::AppState state(data_dir, std::move(vault), std::move(loaded.settings));

  app::HeadlessBackend backend;
  backend.states().manage<app::AppState>(state);

  // The in-memory platform: the credential store lives as long as the run, biometric unlock is
  // unsupported, and secrets put on the clipboard are never cleared by a timer.
  platform::MemorySecretStore secret_store;
  platform::Keystore keystore(secret_store);
  platform::UnsupportedKeyCredentials key_credentials;
  platform::BiometricKeys biometric(key_credentials);
  platform::ManualTimers timers;
  platform::SecretClipboard secret_clipboard(backend.clipboard(), timers);
  app::ChangeNotifier notifier(state, backend.events(), backend.states());
  backend.states().manage<app::ChangeNotifier>(notifier);
  app::SyncAccountServer account_server(keystore);
  app::RecordingCommandLog log;
  app::shell::StderrLog worker_log("qm-invoke");
  app::VaultServices services{keystore,         biometric,         secret_clipboard, notifier,
                              backend.events(), backend.runtime(), account_server,   log,
                              backend.states()};
  backend.states().manage<app::VaultServices>(services);
  // Launch at login is kept in memory: a scripted run never changes the desktop's entries.
  platform::MemoryAutostart autostart;
  app::AutostartService autostart_service{autostart, log};
  backend.states().manage<app::AutostartService>(autostart_service);
  // No window shows a preview here, and no "files" thread runs to be woken.
  platform::FixedNetworkCost network_cost;
  app::FilesSubsystem files({.state = state,
                             .events = backend.events(),
                             .log = log,
                             .worker_log = worker_log,
                             .keystore = keystore,
                             .network = network_cost,
                             .states = backend.states()});
  app::SyncEndpoint endpoint = app::program_sync_endpoint();
  backend.states().manage<app::SyncEndpoint>(endpoint);
  // The quota commands read the AI tools of this environment over the real HTTPS client; no
  // "quota" thread runs, and notifications are recorded, not shown.
  platform::RecordingNotifier notices;
  quota::ProcessEnvironment quota_env;
  SystemClock quota_clock;
  quota::HttpsTransportFactory quota_transports;
  app::QuotaSubsystem quota({.state = state,
                             .events = backend.events(),
                             .notifier = notices,
                             .log = log,
                             .worker_log = worker_log,
                             .states = backend.states(),
                             .env = quota_env,
                             .clock = quota_clock,
                             .transports = quota_transports});

  // No windows: confirmations wait until answered by ssh_confirm_answer or their time-out;
  // dialogs answer as cancelled and links are recorded, not opened.
  app::RecordingAgentWindows agent_windows;
  platform::RecordingSpawner spawner;
  framework::MemoryDialogs dialogs;
  // The updater of the build, without its thread; it knows no program file of its own, so an
  // installation stops before anything is replaced, and restarts would only be recorded.
  app::UpdaterConfig update_config = app::program_update_config();
  update_config.target.clear();
  app::UpdaterSubsystem updater(
      {.state = state,
       .events = backend.events(),
       .notifier = notices,
       .log = log,
       .worker_log = worker_log,
       .spawner = spawner,
       .states = backend.states(),
       .runtime = backend.runtime(),
       .config = std::move(update_config),
       .hooks = {.lock_vault_now = [&notifier] { notifier.lock_vault_now(); }}});
  backend.states().manage<framework::Dialogs>(dialogs);
  app::SshFilesSubsystem ssh_files({.state = state,
                                    .states = backend.states(),
                                    .events = backend.events(),
                                    .log = log,
                                    .worker_log = worker_log});
  app::SshAgentSubsystem ssh_agent({.state = state,
                                    .states = backend.states(),
                                    .events = backend.events(),
                                    .windows = agent_windows,
                                    .keystore = keystore,
                                    .runtime = backend.runtime(),
                                    .log = log,
                                    .notifier = notifier,
                                    .clipboard = backend.clipboard(),
                                    .spawner = spawner,
                                    .dialogs = dialogs,
                                    .key_files = ssh_files.hub(),
                                    .tracked_child = [](std::uint32_t pid) {
                                      return gitops::is_own_child(static_cast<pid_t>(pid));
                                    }});
  // The repositories without their "repo-fetch" thread: a run lasts one script.
  app::ReposSubsystem repos({.state = state,
                             .states = backend.states(),
                             .events = backend.events(),
                             .notifier = notifier,
                             .dialogs = dialogs,
                             .log = log,
                             .worker_log = worker_log});
  // The secret files without their "repo-secrets" thread: secret_check wakes nobody here.
  app::SecretsSubsystem secrets({.state = state,
                                 .events = backend.events(),
                                 .notifier = notifier,
                                 .worker_log = worker_log,
                                 .states = backend.states()});
  // The web-app window without a display: its requests are recorded, not shown.
  app::RecordingWebAppSurface webapp_surface;
  app::WebAppsSubsystem webapps({.state = state,
                                 .events = backend.events(),
                                 .shell = backend.shell(),
                                 .surface = webapp_surface,
                                 .log = log,
                                 .states = backend.states()});
  backend.states().manage<platform::Spawner>(spawner);
  // The global shortcuts over the real settings; no key is grabbed.
  app::shell::HeadlessShortcuts shortcuts(state, timers);
  shortcuts.manage(backend.states());
  // The about page: folders are opened through the recording spawner, the run keeps no log
  // folder, and the local wipe resets this run's hubs and the data folder it works over.
  app::SyncAccountRemoval account_removal(keystore);
  app::AboutServices about{std::nullopt,   spawner,    keystore,
                           biometric,      worker_log, app::program_wipe_steps(backend.states()),
                           account_removal};
  app::manage_about_services(backend.states(), about);
  // The sync worker, as in the program: a round on request, after local changes and every
  // minute, against the account server the environment names.
  app::SyncSubsystem sync({.state = state,
                           .keystore = keystore,
                           .events = backend.events(),
                           .states = backend.states(),
                           .worker_log = worker_log});
  // Every state a command takes is registered now, as the program checks at its start.
  if (auto missing = app::missing_state(app::program_commands(), backend.states())) {
    std::cerr << "qm-invoke: " << *missing << '\n';
    return 1;
  }
  // The run's own threads, declared after every state they reach so that they are stopped and
  // joined first, however main returns: the sync worker and the key-file writer of the SSH mode
  // "files", woken by every announced change.
  app::shell::ThreadSet threads;
  const std::array<app::shell::Subsystem*, 2> started_here{&sync, &ssh_files};
  for (app::shell::Subsystem* subsystem : started_here)
    if (auto started = subsystem->start(threads); !started.ok()) {
      std::cerr << "qm-invoke: " << started.error().text() << '\n';
      return 1;
    }
  // The agent is started here rather than through its subsystem's start: a script needs its
  // socket, which is told once it listens.
  app::ProgramAgent& agent = ssh_agent.agent();
  if (agent.start_for_mode()) {
    const ssh::AgentStatus status = agent.wait_started();
    if (status.running)
      std::cerr << agent.socket_path().string() << std::endl;
    else
      std::cerr << status.error.value_or("") << std::endl;
    // The agent's start is announced to the windows, but it is no call's event.
    (void)backend.events().take();
  }

  // Not the standard streams: their buffers would keep the passwords read and the secrets
  // answered for the rest of the run.
  tools::ZeroingFdReader input(STDIN_FILENO);
  tools::ZeroingFdWriter output(STDOUT_FILENO);
  std::istream in(&input);
  std::ostream out(&output);
  app::run_invoke_script(backend.dispatcher(), backend.events(), in, out);
  // Scheduled cache saves end before the states they use go away.
  backend.runtime().drain();
  return 0;
}
