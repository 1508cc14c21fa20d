// app/tests/support/recording_log.h — a log sink that keeps every line as "<level> <text>", for
// tests that check what a worker or a command reported.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/shell/log_sink.h"

namespace qm::test {

struct RecordingLog final : app::shell::LogSink {
  std::mutex mutex;
  std::vector<std::string> lines;

  void info(std::string_view, std::string_view t) override { add("info " + std::string(t)); }
  void warn(std::string_view, std::string_view t) override { add("warn " + std::string(t)); }
  void error(std::string_view, std::string_view t) override { add("error " + std::string(t)); }
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  // Whether a line starts with `prefix`.
  bool has(std::string_view prefix) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.starts_with(prefix))
        return true;
    return false;
  }
};

}  // namespace qm::test
