// app/desktop/program.h — everything the running program owns, built by start-up on the main
// thread and kept until the process ends.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "bridge_adapter.h"
#include "desktop_services.h"
#include "desktop_shell.h"
#include "qm/app/program/program_assembly.h"
#include "qm/app/shell/panel_toggle.h"
#include "qm/app/shell/tray_anchor.h"
#include "qm/app/state/watched_secret_store.h"
#include "qm/framework/assets.h"
#include "qm/framework/gtk_dialogs.h"
#include "qm/framework/window_manager.h"
#include "qm/platform/autostart.h"
#include "qm/platform/gtk_clipboard.h"
#include "qm/platform/keystore.h"
#include "qm/platform/network_cost.h"
#include "qm/platform/notifier.h"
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

  // The desktop's adapters of the program's parts.
  platform::SecretServiceStore secret_service{std::string(platform::kKeystoreService)};
  // The main window hears while the Secret Service is asked (its unlock prompt may be open).
  WatchedSecretStore secret_store{secret_service};
  platform::Keystore keystore{secret_store};
  platform::GlibSpawner spawner;
  // Whether the connection is metered, for the downloads of files kept offline.
  platform::GioNetworkCost network_cost;
  std::unique_ptr<platform::GtkClipboard> clipboard;
  platform::MainLoopTimers timers;
  // Desktop notifications through the session's notification service.
  platform::LibnotifyNotifier notifications;
  // What the quota readings run on: this process's environment and the HTTPS client with the
  // system's trust.
  quota::ProcessEnvironment quota_env;
  quota::HttpsTransportFactory quota_transports;
  // The desktop's launch-at-login entry of this program, switched by the settings page.
  std::unique_ptr<platform::Autostart> autostart;

  // The windows and the tray's state.
  shell::TrayAnchor tray_anchor;
  shell::PanelShortcut panel_shortcut;
  LateBridge late_bridge;
  std::unique_ptr<framework::WindowManager> windows;
  // The native dialogs, parented by the windows above.
  std::unique_ptr<framework::GtkDialogs> dialogs;
  std::unique_ptr<DesktopShell> shell;
  std::unique_ptr<WindowEventSink> events;
  // The web-app window; its views are built on first use.
  std::unique_ptr<WebAppWindow> webapp_window;

  // The shared states, the subsystems and every long-lived thread; released after what follows
  // and before the windows its threads reach.
  std::unique_ptr<ProgramAssembly> program;
  std::unique_ptr<BridgeAdapter> bridge;
  std::unique_ptr<ShellServices> shell_services;  // the tray and the global shortcuts
};

}  // namespace qm::app::desktop
