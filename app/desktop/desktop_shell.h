// app/desktop/desktop_shell.h — the program's windows (main, panel, confirm, preview), the
// shell actions commands and background work reach, and event delivery to the pages.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "qm/app/command/app_handle.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/panel_placement.h"
#include "qm/app/shell/panel_toggle.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/framework/window_manager.h"

namespace qm::app::desktop {

class DesktopShell final : public ShellActions, public AgentWindows {
 public:
  // Where the tray icon was last clicked, if it ever was.
  using AnchorSource = std::function<std::optional<shell::Rect>()>;

  // Borrows the windows, the panel shortcut's state and the log; they live as long as the
  // program. `presses` learns of every hide of the panel on losing the focus.
  DesktopShell(framework::WindowManager& windows, AnchorSource anchor,
               shell::PanelShortcut& presses, shell::LogSink& log)
      : windows_(windows), anchor_(std::move(anchor)), presses_(presses), log_(log) {}

  // What the SSH agent learns from the windows: the user closed the main window or hid the
  // panel (the unlock prompt is dismissed), or closed the confirmation window (its requests are
  // refused). Set once at start-up, before any window is shown.
  struct AgentHooks {
    std::function<void()> unlock_dismissed;
    std::function<void()> confirm_closed;
  };
  void set_agent_hooks(AgentHooks hooks) { agent_hooks_ = std::move(hooks); }
  // Called on the main thread when the preview window is gone, however it went.
  void set_preview_closed(std::function<void()> closed) { preview_closed_ = std::move(closed); }

  // Builds the panel, then the main window, both hidden, with their window-event handlers.
  // Returns the framework's error text; the main window is not built when the panel fails.
  std::optional<std::string> create_windows();

  // Each may be called from any thread; the window work runs on the main thread.
  void show_main_window() override;
  void hide_main_window();
  // The user hides the panel (its command or its close): the agent's unlock prompt counts as
  // dismissed.
  void hide_panel_window() override;
  // Places the panel next to the clicked tray icon (or centred near the top of the primary
  // monitor), shows and focuses it and tells its page "panel-shown". Does nothing without a
  // panel window.
  void show_panel();
  // The SSH agent's confirmation window: built on first use, shown and told "agent-confirm".
  void confirm_window_open() override;
  void confirm_window_hide() override;
  // The file preview window for the file item `id` (a lower-case UUID text; anything else is
  // refused with a warning so that no input shapes the page's address).
  void preview_window_open(const std::string& id) override;
  void preview_window_close();

  // The shown web app's history step forward, set once at start-up.
  void set_webapp_forward(std::function<void()> forward) { webapp_forward_ = std::move(forward); }
  void webapp_forward() override {
    if (webapp_forward_)
      webapp_forward_();
  }

 private:
  // The panel's focus-out handler (main thread).
  void hide_panel_on_focus_loss();
  // Hides the panel without telling the agent (showing the main window hides it too).
  void hide_panel_quietly();

  framework::WindowManager& windows_;
  AgentHooks agent_hooks_;
  std::function<void()> webapp_forward_;
  std::function<void()> preview_closed_;
  AnchorSource anchor_;
  shell::PanelShortcut& presses_;
  shell::LogSink& log_;
  bool content_protection_told_ = false;
};

class WindowEventSink final : public EventSink {
 public:
  explicit WindowEventSink(framework::WindowManager& windows) : windows_(windows) {}
  void emit(std::string_view name, std::string payload_json,
            std::optional<std::string_view> label) override;

 private:
  // The panel's focus-out handler (main thread).
  void hide_panel_on_focus_loss();

  framework::WindowManager& windows_;
};

}  // namespace qm::app::desktop
