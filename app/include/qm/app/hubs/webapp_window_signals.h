// app/hubs/webapp_window_signals.h — what locking the vault asks of the web-app window.
#pragma once

namespace qm::app {

// Implemented by the desktop shell; registered as this interface type.
class WebAppWindowSignals {
 public:
  virtual ~WebAppWindowSignals() = default;
  // Hides the web-app window when it exists; nothing else is done to it. Callable from any
  // thread; does not wait for the window.
  virtual void hide() = 0;
};

}  // namespace qm::app
