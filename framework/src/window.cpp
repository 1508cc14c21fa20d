#include "qm/framework/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "qm/framework/main_thread.h"

namespace qm::framework {

Window::Window(WindowSpec spec, GtkWidget* window, WebKitWebView* view, GtkWidget* overlay)
    : spec_(std::move(spec)), window_(window), view_(view), overlay_(overlay) {}

Window::~Window() {
  *alive_ = false;
  // A window still standing when its manager goes (the manager's own end, a test's teardown)
  // goes with it: its signal handlers point into this object, and a later focus or close event
  // would otherwise reach freed memory.
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(window_, &handlers_);
    gtk_widget_destroy(std::exchange(window_, nullptr));
  }
}

void Window::on_main(std::function<void(Window&)> op) {
  if (on_main_thread()) {
    if (window_ != nullptr)
      op(*this);
    return;
  }
  // The window may be destroyed before the posted request runs; it is then skipped.
  std::weak_ptr<bool> alive = alive_;
  post_to_main([this, alive, op = std::move(op)] {
    if (auto a = alive.lock(); a && *a && window_ != nullptr)
      op(*this);
  });
}

void Window::show() {
  on_main([](Window& w) {
    if (w.overlay_ != nullptr) {
      // Child views keep their own visibility: only the window and its page are shown.
      gtk_widget_show(GTK_WIDGET(w.view_));
      gtk_widget_show(w.overlay_);
      gtk_widget_show(w.window_);
    } else {
      gtk_widget_show_all(w.window_);
    }
    if (w.spec_.take_focus)
      gtk_window_present(GTK_WINDOW(w.window_));
  });
}

void Window::hide() {
  on_main([](Window& w) { gtk_widget_hide(w.window_); });
}

void Window::set_title(const std::string& title) {
  on_main([title](Window& w) { gtk_window_set_title(GTK_WINDOW(w.window_), title.c_str()); });
}

void Window::unminimize() {
  on_main([](Window& w) { gtk_window_deiconify(GTK_WINDOW(w.window_)); });
}

void Window::focus() {
  on_main([](Window& w) { gtk_window_present(GTK_WINDOW(w.window_)); });
}

void Window::set_position(int x, int y) {
  on_main([x, y](Window& w) {
    // GTK places windows in logical pixels; the callers compute in physical ones.
    const int scale = gtk_widget_get_scale_factor(w.window_);
    gtk_window_move(GTK_WINDOW(w.window_), x / (scale > 0 ? scale : 1),
                    y / (scale > 0 ? scale : 1));
  });
}

bool Window::is_visible() const {
  return on_main_thread() && window_ != nullptr && gtk_widget_get_visible(window_);
}

void Window::run_script(const std::string& script) {
  if (window_ == nullptr)
    return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qm::framework
