// The Quivermarsh desktop program: one instance per session, its windows showing the embedded
// interface, and the command bridge into the back end.
#include <glib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bridge_adapter.h"
#include "desktop_shell.h"
#include "qm/app/command/command_table.h"
#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/framework/application.h"
#include "qm/framework/logging.h"
#include "qm/platform/gtk_clipboard.h"
#include "qm/ui/embedded_assets.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

constexpr const char* kLogTarget = "quivermarsh_lib";

fs::path xdg_dir(const char* variable, const char* fallback_below_home) {
  if (const char* v = std::getenv(variable); v != nullptr && *v == '/')
    return v;
  return fs::path(g_get_home_dir()) / fallback_below_home;
}

// Everything the running program owns, built on the main thread at start-up.
struct Program {
  std::unique_ptr<app::desktop::BridgeAdapter> bridge;
  std::unique_ptr<framework::WindowManager> windows;
  std::unique_ptr<app::desktop::DesktopShell> shell;
  std::unique_ptr<app::desktop::WindowEventSink> events;
  std::unique_ptr<app::AppHandle> handle;
  std::unique_ptr<app::StateRegistry> states;
  std::unique_ptr<platform::GtkClipboard> clipboard;
  std::unique_ptr<app::Runtime> runtime;
  std::unique_ptr<app::Dispatcher> dispatcher;
};

// The bridge needs the dispatcher and the dispatcher needs the windows' shell; the adapter
// forwards to a dispatcher that exists by the time the first page calls.
class LateBridge final : public framework::CommandHandler {
 public:
  explicit LateBridge(Program& p) : program_(p) {}
  void call(framework::BridgeCall call, framework::Reply reply) override {
    program_.bridge->call(std::move(call), std::move(reply));
  }

 private:
  Program& program_;
};

bool start(Program& p, LateBridge& late) {
  const fs::path data_dir = xdg_dir("XDG_DATA_HOME", ".local/share") / "quivermarsh";
  const fs::path log_dir = xdg_dir("XDG_STATE_HOME", ".local/state") / "quivermarsh" / "logs";
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (!framework::init_logging(log_dir))
    framework::log_warn(kLogTarget, "无法打开日志文件");

  p.windows = std::make_unique<framework::WindowManager>(ui::embedded_assets(), late);
  p.shell = std::make_unique<app::desktop::DesktopShell>(*p.windows);
  p.events = std::make_unique<app::desktop::WindowEventSink>(*p.windows);
  p.handle = std::make_unique<app::AppHandle>(*p.shell, *p.events);
  p.states = std::make_unique<app::StateRegistry>();
  p.clipboard = std::make_unique<platform::GtkClipboard>();
  p.states->manage<platform::Clipboard>(*p.clipboard);
  p.runtime = std::make_unique<app::Runtime>(4, 16);
  p.dispatcher = std::make_unique<app::Dispatcher>(
      app::program_commands(), app::CommandContext{*p.handle, *p.states, *p.runtime});
  p.bridge = std::make_unique<app::desktop::BridgeAdapter>(*p.dispatcher);

  if (auto error = app::desktop::create_windows(*p.windows)) {
    framework::log_error(kLogTarget, "无法创建窗口：" + *error);
    return false;
  }
  // With no vault yet the user must see the window to create one; with a vault the program
  // starts in the notification area.
  if (!fs::exists(data_dir / "vault.db"))
    p.shell->show_main_window();
  framework::log_info(kLogTarget, "Quivermarsh 已启动");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that hangs up must fail the write with EPIPE, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  Program program;
  LateBridge late(program);
  framework::Application application({
      .startup = [&] { return start(program, late); },
      .launched_again = [&] { program.shell->show_main_window(); },
  });
  return application.run(argc, argv);
}
