#include "app_setup.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <utility>

#include "qm/app/shell/auto_lock_watch.h"
#include "qm/app/state/settings_file.h"
#include "qm/core/util/clock.h"
#include "qm/core/vault/vault.h"
#include "qm/framework/logging.h"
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
  AppState& state = p.program->state();
  ChangeNotifier& notifier = p.program->notifier();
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

// The windows, the dialogs they parent, the shell over them and the event sink to their pages;
// the web apps' window and views are built on first use, and the sites keep their cookies and
// storage in a folder of their own, which the local wipe clears.
void build_windows(Program& p, const fs::path& data_dir) {
  p.windows = std::make_unique<framework::WindowManager>(*p.context.assets, p.late_bridge);
  p.dialogs = std::make_unique<framework::GtkDialogs>(*p.windows);
  p.shell = std::make_unique<DesktopShell>(
      *p.windows, [&anchor = p.tray_anchor] { return anchor.get(); }, p.panel_shortcut, p.log);
  p.events = std::make_unique<WindowEventSink>(*p.windows);
  p.secret_store.report_to(*p.events);
  p.clipboard = std::make_unique<platform::GtkClipboard>();
  p.webapp_window = std::make_unique<WebAppWindow>(*p.windows, p.spawner, data_dir / "webapps");
}

// The program's assembly over the desktop's adapters; each part registers its states, and no thread
// runs yet.
void build_program(Program& p, ProgramFolder folder) {
  p.program = std::make_unique<ProgramAssembly>(
      ProgramAdapters{.events = *p.events,
                      .shell = *p.shell,
                      .keystore = p.keystore,
                      .dialogs = *p.dialogs,
                      .clipboard = *p.clipboard,
                      .timers = p.timers,
                      .spawner = p.spawner,
                      .notifier = p.notifications,
                      .network_cost = p.network_cost,
                      .autostart = *p.autostart,
                      .agent_windows = *p.shell,
                      .webapp_surface = *p.webapp_window,
                      .quota_env = p.quota_env,
                      .quota_transports = p.quota_transports,
                      .update_hooks = {.before_exit_cleanup =
                                           [&shell = *p.shell] { before_update_exit(shell); },
                                       .quit = quit_after_update,
                                       .arguments = p.arguments},
                      // A closed preview window is no longer the file shown.
                      .close_preview = [&shell = *p.shell] { shell.preview_window_close(); },
                      .log = p.log,
                      .worker_log = p.log,
                      .log_dir = p.log_dir},
      std::move(folder));
}

// What the windows, the tray and the shortcuts tell the program, and the states that are the
// desktop's own.
void wire_shell(Program& p) {
  ProgramAssembly& program = *p.program;
  p.shell->set_preview_closed([&hub = program.files()] { hub.set_preview_item(std::nullopt); });
  p.shell->set_webapp_forward([&hub = program.webapps()] { hub.forward(); });
  AgentHub& agent = program.agent_hub();
  p.shell->set_agent_hooks({.unlock_dismissed = [&agent] { agent.unlock_dismissed(); },
                            .confirm_closed = [&agent] { agent.refuse_pending(); }});
  program.states().manage<shell::TrayAnchor>(p.tray_anchor);
  program.states().manage<shell::PanelShortcut>(p.panel_shortcut);
  p.shell_services = std::make_unique<ShellServices>(
      program.state(), program.states(), p.tray_anchor,
      ShortcutHooks{
          .panel_toggle = [&p] { panel_shortcut_toggle(*p.windows, *p.shell, p.panel_shortcut); },
          .lock_vault_now = [&program] { program.notifier().lock_vault_now(); }});
  p.bridge = std::make_unique<BridgeAdapter>(program.dispatcher());
  p.late_bridge.set(*p.bridge);
}

}  // namespace

void stop_program(Program& program, const std::string& text) {
  if (program.program)
    program.program->threads().stop_all();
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

  build_windows(p, data_dir);
  build_program(p, {data_dir, std::move(vault), std::move(loaded.settings)});
  wire_shell(p);

  // The panel, then the main window, both hidden; the tray icon, then both global shortcuts
  // from the settings.
  if (auto error = p.shell->create_windows())
    return error;
  if (auto error = p.shell_services->start(tray_hooks(*p.windows, *p.shell, p.program->notifier()),
                                           *p.events))
    return error;

  // The auto-lock watcher, for the whole run; then, once every state a command takes is known to
  // be registered, every worker of the program.
  if (auto started = shell::start_auto_lock_watch(p.program->threads(), auto_lock_hooks(p),
                                                  std::make_shared<ProbedSession>());
      !started.ok())
    stop_program(p, started.error().text());
  if (auto failed = p.program->start())
    stop_program(p, *failed);

  // With no vault yet the user must see the window to create one; with a vault the program
  // waits in the background until asked.
  if (!vault_exists)
    p.shell->show_main_window();
  p.log.info(kTargetMain, "Quivermarsh 已启动");
  return std::nullopt;
}

}  // namespace qm::app::desktop
