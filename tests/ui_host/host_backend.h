// tests/ui_host/host_backend.h — the program's back end as the test host runs it: the program's
// command table over the real vault file of a data folder, with the in-memory platform layer
// (credential store, clipboard, timers, no biometric sensor, dialogs answered from a script) and a
// shell that records the window actions the commands ask for. The states are registered as the
// desktop program registers them.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "event_stream.h"
#include "held_secret_store.h"
#include "opened_links.h"
#include "qm/app/about/about_services.h"
#include "qm/app/about/autostart_commands.h"
#include "qm/app/about/sync_account_removal.h"
#include "qm/app/command/answer.h"
#include "qm/app/command/app_handle.h"
#include "qm/app/command/call.h"
#include "qm/app/command/dispatcher.h"
#include "qm/app/command/recording_shell.h"
#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/files/files_subsystem.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/quota/quota_subsystem.h"
#include "qm/app/repos/repos_subsystem.h"
#include "qm/app/secrets/secrets_subsystem.h"
#include "qm/app/shell/headless_shortcuts.h"
#include "qm/app/shell/stderr_log.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/ssh_agent/ssh_agent_subsystem.h"
#include "qm/app/ssh_files/ssh_files_subsystem.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/watched_secret_store.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_subsystem.h"
#include "qm/app/table/program_commands.h"
#include "qm/app/updater/updater_subsystem.h"
#include "qm/app/vault/vault_services.h"
#include "qm/app/webapps/recording_webapp_surface.h"
#include "qm/app/webapps/webapps_subsystem.h"
#include "qm/core/util/clock.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/keystore.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_autostart.h"
#include "qm/platform/memory_clipboard.h"
#include "qm/platform/network_cost.h"
#include "qm/platform/notifier.h"
#include "qm/platform/secret_clipboard.h"
#include "qm/quota/environment.h"
#include "qm/quota/https_transport.h"

namespace qm::ui_host {

// The local HTTPS server standing in for every AI provider, and the CA that signed it.
struct QuotaPeer {
  std::uint16_t port = 0;
  std::string ca_file;
};

// Where the updater looks: a manifest server (with the CA that signed it), the minisign key its
// packages are signed with, and the program file an installation replaces (none: installing is
// blocked and the download site offered, as for a program whose file cannot be found).
struct UpdatePeer {
  std::string endpoint;
  std::string ca_file;
  std::string public_key;
  std::filesystem::path target;
};

class HostBackend {
 public:
  // Opens the vault file of the data folder when there is one. Vaults created here use cheap
  // key-derivation parameters: the host exists for tests. `home` stands for the user's home
  // folder, whose .ssh the SSH commands use and whose AI tools' logins the quota monitor reads.
  // `quota` names the test server that answers for the AI providers' hosts; without it the
  // quota readings reach the real hosts, as the program's do. `hosting_ca` is the CA file the
  // hosting listings trust instead of the system's, for a test server standing in for a
  // self-hosted GitLab or GitHub. Fails with a text when the folder's vault or settings cannot
  // be read.
  // `update` names where the updater looks; without it the build's own settings apply, and no
  // program file is replaced.
  static Result<std::unique_ptr<HostBackend>, std::string> open(
      const std::filesystem::path& data_dir, const std::filesystem::path& home,
      std::optional<QuotaPeer> quota = std::nullopt,
      std::optional<UpdatePeer> update = std::nullopt,
      std::optional<std::string> hosting_ca = std::nullopt);
  ~HostBackend();

  // Runs one call of a page of the given window and waits for its answer; a name that is no
  // command answers "Command {} not found" as the program's bridge does.
  app::BridgeAnswer call(std::string name, app::Payload payload, app::Headers headers,
                         std::string window_label);

  EventStream& events() { return events_; }
  // The socket the host's SSH agent serves over its vault; none when it did not start (another
  // SSH mode, or the bind failed).
  std::optional<std::filesystem::path> agent_socket() const;
  // The program's dispatcher over this back end, for a bridge of real windows.
  app::Dispatcher& dispatcher() { return dispatcher_; }
  // What the platform layer was asked, as one JSON object: the clipboard's text and clears,
  // the window actions (the web-app window's requests among them), the links opened, the dialogs
  // shown and the events sent.
  std::string record_json() const;
  // Queues what the user does in the next dialog: {"paths": [text, ...], "accepted": bool},
  // both members optional (no paths cancels). Fails with a text for any other form.
  std::optional<std::string> answer_next_dialog(std::string_view json);
  // Holds every call to the credential store until `held` is false again, as the system keyring
  // does while its unlock prompt waits; the main window hears that the keyring is waiting.
  void hold_keyring(bool held);

 private:
  HostBackend(const std::filesystem::path& data_dir, const std::filesystem::path& home,
              std::optional<core::Vault> vault, app::Settings settings,
              std::optional<std::string> hosting_ca);
  // Builds the sync worker's subsystem, registered in place of the recorder's sync signals.
  void build_sync();
  // Builds the quota monitor, registered in place of the recorder's quota signals.
  void build_quota(const std::filesystem::path& home, const std::optional<QuotaPeer>& peer);
  // Builds the updater, registered in place of the recorder's updater signals; its thread never
  // starts here: a check runs only when a page asks for one.
  void build_updater(const std::optional<UpdatePeer>& peer);
  // Starts the threads the host runs, in this order: the key-file writer, the SSH agent (waited
  // for), "repo-secrets", "sync" and "quota". The key-file writer and "repo-secrets" are only
  // logged when they cannot start; the others fail the host with the thread's text.
  Result<void, std::string> start_threads();

  EventStream events_;
  app::RecordingShell shell_;
  app::AppHandle app_;
  app::StateRegistry states_;
  app::Runtime runtime_;
  HeldSecretStore store_;
  // As the program's: the main window hears while the store is asked.
  app::WatchedSecretStore watched_store_{store_};
  platform::Keystore keystore_;
  platform::UnsupportedKeyCredentials credentials_;
  platform::BiometricKeys biometric_;
  platform::MemoryClipboard clipboard_;
  platform::ManualTimers timers_;
  platform::SecretClipboard secret_clipboard_;
  framework::MemoryDialogs dialogs_;
  app::RecordingSignals signals_;
  app::RecordingCommandLog log_;
  OpenedLinks links_;
  // As the program reaches it: through the sync client.
  app::SyncAccountServer account_server_;
  app::AppState state_;
  app::ChangeNotifier notifier_;
  app::VaultServices services_;
  // The program's: QM_SERVER_URL points a test's host at its account server.
  app::SyncEndpoint endpoint_ = app::program_sync_endpoint();
  // As the program's: the identity check, the shown file and the transfer status; no "files"
  // thread runs.
  platform::FixedNetworkCost network_cost_;
  std::unique_ptr<app::FilesSubsystem> files_;
  app::Dispatcher dispatcher_;
  app::shell::StderrLog worker_log_{"qm-ui-host"};
  // The program's sync worker; stopped before the states its rounds reach.
  std::unique_ptr<app::SyncSubsystem> sync_;
  // The quota monitor over the host's home folder alone (no PATH, so no program of this machine
  // is found); its notifications are recorded.
  platform::RecordingNotifier notices_;
  quota::MapEnvironment quota_env_;
  SystemClock quota_clock_;
  std::unique_ptr<quota::HttpsTransportFactory> quota_transports_;
  std::unique_ptr<app::QuotaSubsystem> quota_;
  // The updater: its notices are recorded with the quota's, the program it starts after an
  // installation with the links, and the end of this process it asks for is only counted.
  std::unique_ptr<app::UpdaterSubsystem> updater_;
  std::atomic<int> update_quits_ = 0;
  app::RecordingAgentWindows agent_windows_;
  // The web-app window without a display: its requests are recorded.
  app::RecordingWebAppSurface webapp_surface_;
  std::unique_ptr<app::WebAppsSubsystem> webapps_;
  std::unique_ptr<app::ReposSubsystem> repos_;
  // Launch at login in memory; the state starts off.
  platform::MemoryAutostart autostart_;
  app::AutostartService autostart_service_{autostart_, log_};
  // The global shortcuts without a display: every combination the rules allow is taken, and a
  // recording pause ends only when the page ends it.
  app::shell::HeadlessShortcuts shortcuts_{state_, timers_};
  // The about page's services: folders opened are recorded with the links, the account server
  // is the one QM_SERVER_URL names, and the local wipe resets the host's hubs.
  app::SyncAccountRemoval account_removal_{keystore_};
  std::unique_ptr<app::AboutServices> about_;
  std::unique_ptr<app::SecretsSubsystem> secrets_;
  std::unique_ptr<app::SshFilesSubsystem> ssh_files_;
  // After the states: the agent stops before the states its connections reach.
  std::unique_ptr<app::SshAgentSubsystem> ssh_;
  // The host's background threads; last, so that they are stopped and joined first.
  app::shell::ThreadSet threads_;
};

}  // namespace qm::ui_host
