// app/hubs/command_log.h — where the commands write their log lines: the program's log in the
// desktop program, a recorder in tests. Never pass a secret.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::app {

// The log target of the vault commands.
inline constexpr std::string_view kCommandsLogTarget = "quivermarsh_lib::commands";

class CommandLog {
 public:
  virtual ~CommandLog() = default;
  // Writes one record; never fails its caller. Callable from any thread.
  virtual void info(std::string_view target, std::string_view message) = 0;
  virtual void warn(std::string_view target, std::string_view message) = 0;
};

// Keeps every record as "<level> [<target>] <message>", in order.
class RecordingCommandLog final : public CommandLog {
 public:
  void info(std::string_view target, std::string_view message) override {
    note("info", target, message);
  }
  void warn(std::string_view target, std::string_view message) override {
    note("warn", target, message);
  }
  // Hands out the records so far and forgets them.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(records_, {});
  }

 private:
  void note(std::string_view level, std::string_view target, std::string_view message) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::string(level) + " [" + std::string(target) + "] " +
                       std::string(message));
  }
  std::mutex mutex_;
  std::vector<std::string> records_;
};

}  // namespace qm::app
