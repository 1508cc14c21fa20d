// framework/session_probe.h — what the desktop session reports about the user: how long no
// input came, and whether the session is locked or switched away.
#pragma once

#include <chrono>

namespace qm::framework {

// Each query asks the session's services on D-Bus (GNOME's idle monitor, the freedesktop
// screen saver, logind) and, for idle time, the X screen-saver extension. A query that no
// service answers reports "not locked" or "no idle time", so that a desktop without these
// services never locks the vault by mistake. Calls block for at most half a second each.
class SessionProbe {
 public:
  bool session_locked();
  std::chrono::milliseconds idle_time();
};

}  // namespace qm::framework
