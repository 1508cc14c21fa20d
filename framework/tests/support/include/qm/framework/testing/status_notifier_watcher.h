// framework/testing/status_notifier_watcher.h — the least a StatusNotifierItem host offers on
// the session bus: the watcher's name and the method items register with.
#pragma once

#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace qm::framework::test {

class StatusNotifierWatcher {
 public:
  // Owns org.kde.StatusNotifierWatcher on a connection of its own to the session bus; ok() is
  // false when the bus or the name cannot be had. Calls are served by the main loop.
  StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;
  // Gives the name up and leaves the bus; when it returns, the bus answers every later call as
  // one without a watcher.
  ~StatusNotifierWatcher();

  bool ok() const { return registered_object_ != 0; }
  // The services items registered so far, in order.
  const std::vector<std::string>& registered() const { return registered_; }

 private:
  GDBusConnection* connection_ = nullptr;
  unsigned registered_object_ = 0;
  std::vector<std::string> registered_;
};

}  // namespace qm::framework::test
