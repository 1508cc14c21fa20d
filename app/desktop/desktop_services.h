// app/desktop/desktop_services.h — the desktop's implementations of the headless library's
// interfaces: the log over the framework's log, the session activity over its session probe.
#pragma once

#include "qm/app/hubs/command_log.h"
#include "qm/app/shell/auto_lock.h"
#include "qm/app/shell/log_sink.h"
#include "qm/framework/session_probe.h"

namespace qm::app::desktop {

// Both log interfaces of the headless library, over the framework's log.
class FrameworkLog final : public shell::LogSink, public CommandLog {
 public:
  void info(std::string_view target, std::string_view text) override;
  void warn(std::string_view target, std::string_view text) override;
  void error(std::string_view target, std::string_view text) override;
};

// The session's lock state and idle time as the desktop's services report them; a query no
// service answers counts as not locked and no idle time.
class ProbedSession final : public shell::SessionActivity {
 public:
  bool session_locked() override { return probe_.session_locked(); }
  std::chrono::milliseconds idle_time() override { return probe_.idle_time(); }

 private:
  framework::SessionProbe probe_;
};

}  // namespace qm::app::desktop
