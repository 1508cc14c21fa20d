#include "desktop_shell.h"

#include <functional>

#include "qm/app/shell/panel_placement.h"
#include "qm/core/util/uuid.h"
#include "qm/framework/main_thread.h"
#include "qm/framework/monitors.h"

namespace qm::app::desktop {
namespace {

framework::WindowSpec panel_spec() {
  framework::WindowSpec s;
  s.label = "panel";
  s.url = "index.html#/panel";
  s.title = "Quivermarsh";
  s.width = 380;
  s.height = 560;
  s.resizable = false;
  s.decorated = false;
  s.always_on_top = true;
  s.skip_taskbar = true;
  s.take_focus = false;
  s.visible = false;
  s.file_drops = true;  // a file dropped here must not take the panel off its page
  return s;
}

framework::WindowSpec main_spec() {
  framework::WindowSpec s;
  s.label = "main";
  s.url = "index.html#/main";
  s.title = "Quivermarsh";
  s.width = 1180;
  s.height = 760;
  s.min_width = 960;
  s.min_height = 600;
  s.visible = false;
  s.file_drops = true;  // the files page imports what is dropped on it
  return s;
}

framework::WindowSpec confirm_spec() {
  framework::WindowSpec s;
  s.label = "confirm";
  s.url = "index.html#/confirm";
  s.title = "SSH 签名确认 · Quivermarsh";
  s.width = 440;
  s.height = 420;
  s.resizable = false;
  s.minimizable = false;
  s.maximizable = false;
  s.always_on_top = true;
  s.centered = true;
  s.visible = false;
  s.file_drops = true;  // a file dropped here must not take the window off its page
  return s;
}

framework::WindowSpec preview_spec(const std::string& id) {
  framework::WindowSpec s;
  s.label = "preview";
  s.url = "index.html#/preview?id=" + id;
  s.title = "预览 · Quivermarsh";
  s.width = 980;
  s.height = 740;
  s.min_width = 520;
  s.min_height = 400;
  s.centered = true;
  s.file_drops = true;  // a file dropped here must not take the window off its page
  return s;
}

bool is_item_id(const std::string& id) {
  const auto bytes = uuid_parse(id);
  return bytes && uuid_to_text(*bytes) == id;
}

}  // namespace

std::optional<std::string> DesktopShell::create_windows() {
  if (auto error = windows_.create(panel_spec()))
    return error;
  // The panel hides when it loses the focus; a close request hides it too, so that Alt+F4
  // cannot take the panel away from the tray and the shortcut for the rest of the run. The
  // shortcut's key grab is one way of losing the focus, so the press that follows learns of it.
  windows_.find("panel")->set_handlers({.close_requested =
                                            [this] {
                                              hide_panel_window();
                                              return true;
                                            },
                                        .focus_lost = [this] { hide_panel_on_focus_loss(); },
                                        .destroyed = {}});
  if (auto error = windows_.create(main_spec()))
    return error;
  // Closing the main window only hides it; the program lives on in the notification area.
  windows_.find("main")->set_handlers({.close_requested =
                                           [this] {
                                             hide_main_window();
                                             if (agent_hooks_.unlock_dismissed)
                                               agent_hooks_.unlock_dismissed();
                                             return true;
                                           },
                                       .focus_lost = {},
                                       .destroyed = {}});
  return std::nullopt;
}

void DesktopShell::hide_panel_window() {
  hide_panel_quietly();
  if (agent_hooks_.unlock_dismissed)
    agent_hooks_.unlock_dismissed();
}

void DesktopShell::hide_panel_quietly() {
  framework::run_on_main([this] {
    if (auto* panel = windows_.find("panel"))
      panel->hide();
  });
}

void DesktopShell::hide_panel_on_focus_loss() {
  // A hidden window loses the focus too (the hide itself takes it away); only a hide of a panel
  // the user saw is news for the shortcut.
  framework::Window* panel = windows_.find("panel");
  if (panel == nullptr || !panel->is_visible())
    return;
  panel->hide();
  presses_.hidden_on_focus_loss(shell::PanelShortcut::Clock::now());
}

void DesktopShell::hide_main_window() {
  framework::run_on_main([this] {
    if (auto* main = windows_.find("main"))
      main->hide();
  });
}

void DesktopShell::show_main_window() {
  hide_panel_quietly();
  framework::run_on_main([this] {
    if (auto* main = windows_.find("main")) {
      main->unminimize();
      main->show();
      main->focus();
    }
  });
}

void DesktopShell::show_panel() {
  framework::run_on_main([this] {
    auto* panel = windows_.find("panel");
    if (panel == nullptr)
      return;
    // The panel opens above the main window and leaves it as it is: hiding the main window
    // here handed the focus to the window manager's choice, and the panel, losing it, hid too.
    const std::optional<shell::Rect> anchor = anchor_ ? anchor_() : std::nullopt;
    const auto all = framework::monitors();
    const auto monitor =
        anchor ? framework::monitor_at(all, anchor->x, anchor->y) : framework::primary_monitor(all);
    // Without a monitor the panel keeps its previous position.
    if (monitor) {
      const shell::WorkArea area{monitor->work_x, monitor->work_y,
                                 static_cast<std::uint32_t>(monitor->work_width),
                                 static_cast<std::uint32_t>(monitor->work_height), monitor->scale};
      const shell::Point at = shell::panel_position(area, anchor);
      panel->set_position(at.x, at.y);
    }
    panel->show();
    panel->focus();
    windows_.emit("panel-shown", "null", std::string("panel"));
  });
}

void DesktopShell::confirm_window_open() {
  framework::post_to_main([this] {
    auto* confirm = windows_.find("confirm");
    if (confirm == nullptr) {
      if (auto error = windows_.create(confirm_spec())) {
        log_.warn(shell::kTargetWindows, "无法创建签名确认窗口：" + *error);
        return;
      }
      confirm = windows_.find("confirm");
      // A close by the user refuses every queued request, which hides the window; it is
      // reused for later requests.
      confirm->set_handlers({.close_requested =
                                 [this] {
                                   if (auto* w = windows_.find("confirm"))
                                     w->hide();
                                   if (agent_hooks_.confirm_closed)
                                     agent_hooks_.confirm_closed();
                                   return true;
                                 },
                             .focus_lost = {},
                             .destroyed = {}});
    }
    confirm->show();
    confirm->unminimize();
    confirm->focus();
    windows_.emit("agent-confirm", "null", std::string("confirm"));
  });
}

void DesktopShell::confirm_window_hide() {
  framework::post_to_main([this] {
    if (auto* confirm = windows_.find("confirm"))
      confirm->hide();
  });
}

void DesktopShell::preview_window_open(const std::string& id) {
  if (!is_item_id(id)) {
    log_.warn(shell::kTargetWindows, "无法创建预览窗口：文件编号无效");
    return;
  }
  framework::post_to_main([this, id] {
    if (auto* preview = windows_.find("preview")) {
      windows_.emit("preview-open", "{\"id\":\"" + id + "\"}", std::string("preview"));
      preview->unminimize();
      preview->show();
      preview->focus();
      return;
    }
    if (auto error = windows_.create(preview_spec(id))) {
      log_.warn(shell::kTargetWindows, "无法创建预览窗口：" + *error);
      return;
    }
    windows_.find("preview")->set_handlers(
        {.close_requested = {}, .focus_lost = {}, .destroyed = [this] {
           if (preview_closed_)
             preview_closed_();
         }});
    if (!content_protection_told_) {
      // X11 and Wayland offer no way to keep a window out of screen captures.
      log_.info(shell::kTargetWindows, "预览窗口的防截屏保护在本平台不可用");
      content_protection_told_ = true;
    }
    windows_.find("preview")->focus();
  });
}

void DesktopShell::preview_window_close() {
  framework::run_on_main([this] { windows_.destroy("preview"); });
}

void WindowEventSink::emit(std::string_view name, std::string payload_json,
                           std::optional<std::string_view> label) {
  windows_.emit(std::string(name), std::move(payload_json),
                label ? std::optional<std::string>(std::string(*label)) : std::nullopt);
}

}  // namespace qm::app::desktop
