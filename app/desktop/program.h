// app/desktop/program.h — everything the running program owns, built by start-up on the main
// thread and kept until the process ends.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "bridge_adapter.h"
#include "desktop_services.h"
#include "desktop_shell.h"
#include "qm/app/about/about_services.h"
#include "qm/app/about/autostart_commands.h"
#include "qm/app/about/sync_account_removal.h"
#include "qm/app/api_keys/provider_commands.h"
#include "qm/app/command/dispatcher.h"
#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/files/files_subsystem.h"
#include "qm/app/quota/quota_subsystem.h"
#include "qm/app/repos/repos_subsystem.h"
#include "qm/app/secrets/secrets_subsystem.h"
#include "qm/app/shell/panel_toggle.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/shell/tray_anchor.h"
#include "qm/app/ssh_agent/ssh_agent_subsystem.h"
#include "qm/app/ssh_files/ssh_files_subsystem.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/watched_secret_store.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_subsystem.h"
#include "qm/app/updater/updater_subsystem.h"
#include "qm/app/vault/vault_services.h"
#include "qm/app/webapps/webapps_subsystem.h"
#include "qm/core/util/clock.h"
#include "qm/framework/assets.h"
#include "qm/framework/gtk_dialogs.h"
#include "qm/framework/window_manager.h"
#include "qm/platform/autostart.h"
#include "qm/platform/biometric_key.h"
#include "qm/platform/gtk_clipboard.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/keystore.h"
#include "qm/platform/network_cost.h"
#include "qm/platform/notifier.h"
#include "qm/platform/secret_clipboard.h"
#include "qm/platform/secret_service_store.h"
#include "qm/platform/spawner.h"
#include "qm/platform/timers.h"
#include "qm/quota/environment.h"
#include "qm/quota/https_transport.h"
#include "shell_services.h"
#include "webapp_window.h"

namespace qm::app::desktop {

// What the program is built from, made before the application on a thread of its own.
struct AppContext {
  const framework::AssetSource* assets = nullptr;
};

struct Program {
  explicit Program(AppContext c) : context(c) {}

  AppContext context;
  // The program's arguments after argv[0], handed on to the program an update starts.
  std::vector<std::string> arguments;
  FrameworkLog log;
  std::optional<std::filesystem::path> log_dir;

  platform::SecretServiceStore secret_service{std::string(platform::kKeystoreService)};
  // The main window hears while the Secret Service is asked (its unlock prompt may be open).
  WatchedSecretStore secret_store{secret_service};
  platform::Keystore keystore{secret_store};
  platform::UnsupportedKeyCredentials key_credentials;
  platform::BiometricKeys biometric{key_credentials};
  platform::GlibSpawner spawner;
  // Whether the connection is metered, for the downloads of files kept offline.
  platform::GioNetworkCost network_cost;
  std::unique_ptr<platform::GtkClipboard> clipboard;
  platform::MainLoopTimers timers;
  std::unique_ptr<platform::SecretClipboard> secret_clipboard;
  // The built-in provider table behind the API-key bodies of the item commands.
  TableProviderLookup providers;
  // Password changes, recovery and the removal of this device or the account reach the account
  // server through the sync client.
  SyncAccountServer account_server{keystore};
  SyncAccountRemoval account_removal{keystore};
  // The account server of a new connection or a new device's login.
  SyncEndpoint sync_endpoint = program_sync_endpoint();

  StateRegistry states;
  std::unique_ptr<AppState> app_state;
  shell::TrayAnchor tray_anchor;
  shell::PanelShortcut panel_shortcut;
  // The encrypted files and their "files" thread.
  std::unique_ptr<FilesSubsystem> files;
  // Desktop notifications through the session's notification service.
  platform::LibnotifyNotifier notifications;
  // The quota monitor and what its readings run on: this process's environment and clocks and
  // the HTTPS client with the system's trust.
  quota::ProcessEnvironment quota_env;
  SystemClock quota_clock;
  quota::HttpsTransportFactory quota_transports;
  std::unique_ptr<QuotaSubsystem> quota;
  // The updater and its "updater" thread.
  std::unique_ptr<UpdaterSubsystem> updater;
  std::unique_ptr<AboutServices> about;
  // The desktop's launch-at-login entry of this program, switched by the settings page.
  std::unique_ptr<platform::Autostart> autostart;
  std::unique_ptr<AutostartService> autostart_service;

  LateBridge late_bridge;
  std::unique_ptr<framework::WindowManager> windows;
  // The native dialogs, parented by the windows above.
  std::unique_ptr<framework::GtkDialogs> dialogs;
  std::unique_ptr<DesktopShell> shell;
  std::unique_ptr<WindowEventSink> events;
  std::unique_ptr<AppHandle> handle;
  std::unique_ptr<ChangeNotifier> notifier;
  std::unique_ptr<VaultServices> vault_services;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<BridgeAdapter> bridge;
  std::unique_ptr<ShellServices> shell_services;  // the tray and the global shortcuts
  // The web-app window and the hub of the web apps shown in it.
  std::unique_ptr<WebAppWindow> webapp_window;
  std::unique_ptr<WebAppsSubsystem> webapps;
  // The "sync" thread; released before the states its rounds reach.
  std::unique_ptr<SyncSubsystem> sync;
  // The repositories' hub and services; the "repo-fetch" thread uses them until the end.
  std::unique_ptr<ReposSubsystem> repos;
  // The repositories' secret files; the "repo-secrets" thread uses them until the end.
  std::unique_ptr<SecretsSubsystem> secrets;
  // The key files of the SSH mode "files" and their thread; the agent's services reach them.
  std::unique_ptr<SshFilesSubsystem> ssh_files;
  // After the states above, so that the agent stops before anything its connections reach is
  // released.
  std::unique_ptr<SshAgentSubsystem> ssh_agent;
  // Every long-lived thread of the program; declared last so that, however the program ends,
  // they are stopped and joined before any state they use is released.
  shell::ThreadSet threads;
};

}  // namespace qm::app::desktop
