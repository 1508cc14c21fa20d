// app/shell/log_sink.h — where the background machinery writes its log lines, so that the
// headless library needs no logging backend and tests can read what was logged. Never pass a
// secret.
#pragma once

#include <string_view>

namespace qm::app::shell {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void info(std::string_view target, std::string_view text) = 0;
  virtual void warn(std::string_view target, std::string_view text) = 0;
  virtual void error(std::string_view target, std::string_view text) = 0;
};

// The log targets of the program's own machinery; each area names its own beside its code.
inline constexpr std::string_view kTargetMain = "quivermarsh_lib";
inline constexpr std::string_view kTargetWorkers = "quivermarsh_lib::workers";
inline constexpr std::string_view kTargetWindows = "quivermarsh_lib::windows";

}  // namespace qm::app::shell
