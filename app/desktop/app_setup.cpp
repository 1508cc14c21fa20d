#include "app_setup.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <utility>

#include "qm/app/about/program_wipe_steps.h"
#include "qm/app/command/state_check.h"
#include "qm/app/shell/auto_lock_watch.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/state/settings_file.h"
#include "qm/app/table/program_commands.h"
#include "qm/core/util/clock.h"
#include "qm/core/vault/vault.h"
#include "qm/framework/logging.h"
#include "qm/gitops/child_registry.h"
#include "qm/platform/autostart.h"

namespace qm::app::desktop {
namespace {

namespace fs = std::filesystem;
using shell::kTargetMain;

// An XDG base folder: the variable when it holds an absolute path, else the fallback below HOME.
std::optional<fs::path> xdg_dir(const char* variable, const char* fallback_below_home) {
  if (const char* v = std::getenv(variable); v != nullptr && *v == '/')
    return fs::path(v);
  const char* home = g_get_home_dir();
  if (home == nullptr || *home != '/')
    return std::nullopt;
  return fs::path(home) / fallback_below_home;
}

// The data folder holds the vault, its blobs and settings.json in one place, private to the
// user; logs live apart so that a wipe of the data keeps them.
std::optional<std::string> resolve_dirs(fs::path& data_dir, std::optional<fs::path>& log_dir) {
  const auto data_home = xdg_dir("XDG_DATA_HOME", ".local/share");
  if (!data_home)
    return "无法确定应用数据目录";
  data_dir = *data_home / "quivermarsh";
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec)
    return "无法创建应用数据目录 " + data_dir.string() + "：" + ec.message();
  fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (const auto state_home = xdg_dir("XDG_STATE_HOME", ".local/state"))
    log_dir = *state_home / "quivermarsh" / "logs";
  return std::nullopt;
}

// The entry of a program whose own path cannot be named: every call answers why.
class UnnamedAutostart final : public platform::Autostart {
 public:
  explicit UnnamedAutostart(platform::AutostartError why) : why_(std::move(why)) {}
  Result<bool, platform::AutostartError> is_enabled() override { return why_; }
  Result<void, platform::AutostartError> set_enabled(bool) override { return why_; }

 private:
  platform::AutostartError why_;
};

std::unique_ptr<platform::Autostart> program_autostart() {
  auto entry = platform::XdgAutostart::for_this_program();
  if (!entry.ok())
    return std::make_unique<UnnamedAutostart>(std::move(entry).error());
  return std::make_unique<platform::XdgAutostart>(std::move(entry).value());
}

// The first run switches launch at login on; later runs leave the user's choice alone. The flag
// is set whatever the switch or the save answers, so a failure is not retried at every start
// unless the settings cannot be written at all.
void first_run_autostart(Settings& settings, const fs::path& data_dir,
                         platform::Autostart& autostart) {
  if (settings.autostart_initialized)
    return;
  (void)autostart.set_enabled(true);  // its failure changes nothing here
  settings.autostart_initialized = true;
  (void)settings_save(data_dir, settings);  // a failed save keeps the flag for this run only
}

shell::AutoLockHooks auto_lock_hooks(Program& p) {
  AppState& state = *p.app_state;
  ChangeNotifier& notifier = *p.notifier;
  shell::LogSink& log = p.log;
  return {
      .auto_lock_minutes =
          [&state] {
            return state.read_settings([](const Settings& s) { return s.auto_lock_minutes; });
          },
      .vault_unlocked =
          [&state] {
            return state.with_vault_slot(
                [](std::optional<core::Vault>& v) { return v && v->is_unlocked(); });
          },
      .lock_now = [&notifier] { notifier.lock_vault_now(); },
      .log_info = [&log](const std::string& s) { log.info(kTargetMain, s); },
      .log_error = [&log](const std::string& s) { log.error(kTargetMain, s); },
  };
}

// The windows' clean-up before an update replaces the program: run on the main thread, waited
// for at most 2 s so that a busy or finished main loop cannot hold the installation back.
void before_update_exit(DesktopShell& shell) {
  struct Job {
    DesktopShell& shell;
    std::promise<void> done;
  };
  auto* job = new Job{shell, {}};
  std::future<void> done = job->done.get_future();
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        j->shell.hide_panel_window();
        j->shell.hide_main_window();
        j->done.set_value();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<Job*>(data); });
  (void)done.wait_for(std::chrono::seconds(2));
}

// Ends the program from any thread once an update has started its successor.
void quit_after_update() {
  g_idle_add(
      [](gpointer) -> gboolean {
        quit_program(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// The shared states every subsystem reaches, AppState first, and the windows, the command path
// and the services the commands draw on.
void build_shared_states(Program& p, const fs::path& data_dir, std::optional<core::Vault> vault,
                         Settings settings) {
  p.app_state = std::make_unique<AppState>(data_dir, std::move(vault), std::move(settings));
  p.states.manage<AppState>(*p.app_state);
  p.states.manage<shell::TrayAnchor>(p.tray_anchor);
  p.states.manage<shell::PanelShortcut>(p.panel_shortcut);
  p.windows = std::make_unique<framework::WindowManager>(*p.context.assets, p.late_bridge);
  p.dialogs = std::make_unique<framework::GtkDialogs>(*p.windows);
  p.states.manage<framework::Dialogs>(*p.dialogs);
  p.shell = std::make_unique<DesktopShell>(
      *p.windows, [&anchor = p.tray_anchor] { return anchor.get(); }, p.panel_shortcut, p.log);
  p.events = std::make_unique<WindowEventSink>(*p.windows);
  p.secret_store.report_to(*p.events);
  p.handle = std::make_unique<AppHandle>(*p.shell, *p.events);
  p.notifier = std::make_unique<ChangeNotifier>(*p.app_state, *p.events, p.states);
  p.states.manage<ChangeNotifier>(*p.notifier);
  p.shell_services = std::make_unique<ShellServices>(
      *p.app_state, p.states, p.tray_anchor,
      ShortcutHooks{
          .panel_toggle = [&p] { panel_shortcut_toggle(*p.windows, *p.shell, p.panel_shortcut); },
          .lock_vault_now = [&p] { p.notifier->lock_vault_now(); }});
  p.clipboard = std::make_unique<platform::GtkClipboard>();
  p.states.manage<platform::Clipboard>(*p.clipboard);
  p.states.manage<ApiKeyProviderLookup>(p.providers);
  p.secret_clipboard = std::make_unique<platform::SecretClipboard>(*p.clipboard, p.timers);
  p.runtime = std::make_unique<Runtime>(4, 16);
  p.vault_services = std::make_unique<VaultServices>(
      VaultServices{p.keystore, p.biometric, *p.secret_clipboard, *p.notifier, *p.events,
                    *p.runtime, p.account_server, p.log, p.states});
  p.states.manage<VaultServices>(*p.vault_services);
  p.states.manage<SyncEndpoint>(p.sync_endpoint);
}

// The about page's services: the wipe's steps reach the hubs through the registry when they run.
void build_about(Program& p) {
  p.about = std::make_unique<AboutServices>(
      AboutServices{p.log_dir, p.spawner, p.keystore, p.biometric, p.log,
                    program_wipe_steps(p.states), p.account_removal});
  manage_about_services(p.states, *p.about);
  p.autostart_service = std::make_unique<AutostartService>(AutostartService{*p.autostart, p.log});
  p.states.manage<AutostartService>(*p.autostart_service);
  // The opener of links from notes and web apps.
  p.states.manage<platform::Spawner>(p.spawner);
}

// The key files of the SSH mode "files" and the agent, which reaches them; the confirmation and
// unlock windows answer the agent's hub.
void build_ssh(Program& p) {
  p.ssh_files = std::make_unique<SshFilesSubsystem>(SshFilesSubsystemDeps{.state = *p.app_state,
                                                                          .states = p.states,
                                                                          .events = *p.events,
                                                                          .log = p.log,
                                                                          .worker_log = p.log});
  p.ssh_agent = std::make_unique<SshAgentSubsystem>(
      SshAgentSubsystemDeps{.state = *p.app_state,
                            .states = p.states,
                            .events = *p.events,
                            .windows = *p.shell,
                            .keystore = p.keystore,
                            .runtime = *p.runtime,
                            .log = p.log,
                            .notifier = *p.notifier,
                            .clipboard = *p.clipboard,
                            .spawner = p.spawner,
                            .dialogs = *p.dialogs,
                            .key_files = p.ssh_files->hub(),
                            .tracked_child = [](std::uint32_t pid) {
                              return gitops::is_own_child(static_cast<pid_t>(pid));
                            }});
  AgentHub& agent = p.ssh_agent->hub();
  p.shell->set_agent_hooks({.unlock_dismissed = [&agent] { agent.unlock_dismissed(); },
                            .confirm_closed = [&agent] { agent.refuse_pending(); }});
}

// Every subsystem, each registering its states as it is built; none starts a thread yet.
void build_subsystems(Program& p, const fs::path& data_dir) {
  // A closed preview window is no longer the file shown.
  p.files = std::make_unique<FilesSubsystem>(
      FilesSubsystemDeps{.state = *p.app_state,
                         .events = *p.events,
                         .log = p.log,
                         .worker_log = p.log,
                         .keystore = p.keystore,
                         .network = p.network_cost,
                         .states = p.states,
                         .close_preview = [&shell = *p.shell] { shell.preview_window_close(); }});
  p.shell->set_preview_closed([&hub = p.files->hub()] { hub.set_preview_item(std::nullopt); });
  p.quota = std::make_unique<QuotaSubsystem>(QuotaSubsystemDeps{.state = *p.app_state,
                                                                .events = *p.events,
                                                                .notifier = p.notifications,
                                                                .log = p.log,
                                                                .worker_log = p.log,
                                                                .states = p.states,
                                                                .env = p.quota_env,
                                                                .clock = p.quota_clock,
                                                                .transports = p.quota_transports});
  // The tray reads the repositories' update count.
  p.repos = std::make_unique<ReposSubsystem>(ReposSubsystemDeps{.state = *p.app_state,
                                                                .states = p.states,
                                                                .events = *p.events,
                                                                .notifier = *p.notifier,
                                                                .dialogs = *p.dialogs,
                                                                .log = p.log,
                                                                .worker_log = p.log});
  p.updater = std::make_unique<UpdaterSubsystem>(UpdaterSubsystemDeps{
      .state = *p.app_state,
      .events = *p.events,
      .notifier = p.notifications,
      .log = p.log,
      .worker_log = p.log,
      .spawner = p.spawner,
      .states = p.states,
      .runtime = *p.runtime,
      .config = program_update_config(),
      .hooks = {.lock_vault_now = [&p] { p.notifier->lock_vault_now(); },
                .before_exit_cleanup = [&shell = *p.shell] { before_update_exit(shell); },
                .quit = quit_after_update,
                .arguments = p.arguments,
                .pid = static_cast<long>(::getpid())}});
  // The tray reads how many secret files wait for the user.
  p.secrets = std::make_unique<SecretsSubsystem>(SecretsSubsystemDeps{.state = *p.app_state,
                                                                      .events = *p.events,
                                                                      .notifier = *p.notifier,
                                                                      .worker_log = p.log,
                                                                      .states = p.states});
  build_about(p);
  // The web apps' window and views are built on first use; the sites keep their cookies and
  // storage in a folder of their own, which the local wipe clears.
  p.webapp_window = std::make_unique<WebAppWindow>(*p.windows, p.spawner, data_dir / "webapps");
  p.webapps = std::make_unique<WebAppsSubsystem>(WebAppsSubsystemDeps{.state = *p.app_state,
                                                                      .events = *p.events,
                                                                      .shell = *p.shell,
                                                                      .surface = *p.webapp_window,
                                                                      .log = p.log,
                                                                      .states = p.states});
  p.shell->set_webapp_forward([&hub = p.webapps->hub()] { hub.forward(); });
  p.sync = std::make_unique<SyncSubsystem>(SyncSubsystemDeps{.state = *p.app_state,
                                                             .keystore = p.keystore,
                                                             .events = *p.events,
                                                             .states = p.states,
                                                             .worker_log = p.log});
  build_ssh(p);
}

// The subsystems in the order their threads start: the repositories' "repo-fetch" and pull-all
// threads, "repo-secrets", "files", "quota" (a pass every minute and whenever the vault's items
// change), "updater" (an automatic check 20 s after the start, then as its schedule says), "sync"
// (a round 1.5 s after local changes settle, on request and every minute) with "sync-events",
// the key-file thread, and last the SSH agent in the SSH mode "agent", whose start arrives as
// "agent-changed".
std::array<shell::Subsystem*, 8> subsystems_in_start_order(Program& p) {
  return {p.repos.get(),   p.secrets.get(), p.files.get(),     p.quota.get(),
          p.updater.get(), p.sync.get(),    p.ssh_files.get(), p.ssh_agent.get()};
}

}  // namespace

void stop_program(Program& program, const std::string& text) {
  program.threads.stop_all();
  program.log.error(kTargetMain, text);
  std::cerr << text << std::endl;
  std::exit(1);
}

std::optional<std::string> app_setup(Program& p) {
  // The settings live in the data folder beside the vault.
  fs::path data_dir;
  if (auto error = resolve_dirs(data_dir, p.log_dir))
    return error;
  if (p.log_dir && !framework::init_logging(*p.log_dir))
    p.log.warn(kTargetMain, "无法打开日志文件");
  const fs::path vault_path = data_dir / "vault.db";

  LoadedSettings loaded = settings_load(data_dir, now_ms());
  if (loaded.warning)
    p.log.warn(kTargetMain, *loaded.warning);
  p.autostart = program_autostart();
  first_run_autostart(loaded.settings, data_dir, *p.autostart);

  // The vault file, opened locked; no vault yet is no failure.
  std::optional<core::Vault> vault;
  if (auto opened = core::vault_open(vault_path); opened.ok()) {
    vault.emplace(std::move(opened).value());
  } else if (opened.error().kind() != core::VaultError::Kind::kNotCreated) {
    stop_program(p, "无法打开本地保险库 " + vault_path.string() + "：" + opened.error().message());
  }
  const bool vault_exists = vault.has_value();

  build_shared_states(p, data_dir, std::move(vault), std::move(loaded.settings));
  build_subsystems(p, data_dir);
  p.dispatcher = std::make_unique<Dispatcher>(program_commands(),
                                              CommandContext{*p.handle, p.states, *p.runtime});
  p.bridge = std::make_unique<BridgeAdapter>(*p.dispatcher);
  p.late_bridge.set(*p.bridge);

  // The panel, then the main window, both hidden; the tray icon, then both global shortcuts
  // from the settings.
  if (auto error = p.shell->create_windows())
    return error;
  if (auto error =
          p.shell_services->start(tray_hooks(*p.windows, *p.shell, *p.notifier), *p.events))
    return error;

  // The auto-lock watcher, for the whole run.
  if (auto started = shell::start_auto_lock_watch(p.threads, auto_lock_hooks(p),
                                                  std::make_shared<ProbedSession>());
      !started.ok())
    stop_program(p, started.error().text());
  for (shell::Subsystem* subsystem : subsystems_in_start_order(p))
    if (auto started = subsystem->start(p.threads); !started.ok())
      stop_program(p, started.error().text());

  // Every state a command takes is registered now, before the first page can call.
  if (auto missing = missing_state(program_commands(), p.states))
    stop_program(p, *missing);

  // With no vault yet the user must see the window to create one; with a vault the program
  // waits in the background until asked.
  if (!vault_exists)
    p.shell->show_main_window();
  p.log.info(kTargetMain, "Quivermarsh 已启动");
  return std::nullopt;
}

}  // namespace qm::app::desktop
