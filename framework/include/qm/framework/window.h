// framework/window.h — one top-level window of the program with its web view.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qm/framework/window_spec.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace qm::framework {

class WindowManager;

// Window events the application can react to; all run on the main thread.
struct WindowHandlers {
  // Returns true to keep the window open (the close is prevented).
  std::function<bool()> close_requested;
  std::function<void()> focus_lost;
  std::function<void()> destroyed;
};

// Window requests run on the main thread. Made on another thread they are posted there, in the
// order made. None of them waits or reports failure.
class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  const std::string& label() const { return spec_.label; }
  const WindowSpec& spec() const { return spec_; }

  void show();
  void hide();
  void unminimize();
  void focus();
  void set_title(const std::string& title);
  // Moves the window's top-left corner to the position in physical pixels.
  void set_position(int x, int y);
  // Queries; only meaningful on the main thread (false elsewhere).
  bool is_visible() const;

  void set_handlers(WindowHandlers handlers) { handlers_ = std::move(handlers); }

  // Runs a script in the window's page. Main thread only.
  void run_script(const std::string& script);

  GtkWidget* widget() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  // The overlay above the page that holds child web views; nullptr for a window built without
  // `child_views`.
  GtkWidget* child_layer() const { return overlay_; }

 private:
  friend class WindowManager;
  Window(WindowSpec spec, GtkWidget* window, WebKitWebView* view, GtkWidget* overlay);
  void on_main(std::function<void(Window&)> op);

  WindowSpec spec_;
  GtkWidget* window_;
  WebKitWebView* view_;
  GtkWidget* overlay_;
  WindowHandlers handlers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::framework
