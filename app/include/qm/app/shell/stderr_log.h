// app/shell/stderr_log.h — the log lines of the background workers of a run without the
// program's log files (the test host, qm-invoke), on standard error where a failed run shows
// them, each line led by the program's name.
#pragma once

#include <iostream>
#include <mutex>
#include <string>

#include "qm/app/shell/log_sink.h"

namespace qm::app::shell {

class StderrLog final : public LogSink {
 public:
  explicit StderrLog(std::string program) : program_(std::move(program)) {}
  void info(std::string_view target, std::string_view text) override { put("INFO", target, text); }
  void warn(std::string_view target, std::string_view text) override { put("WARN", target, text); }
  void error(std::string_view target, std::string_view text) override {
    put("ERROR", target, text);
  }

 private:
  void put(std::string_view level, std::string_view target, std::string_view text) {
    std::lock_guard lock(mutex_);
    std::cerr << program_ << ' ' << level << ' ' << target << ": " << text << '\n';
  }
  const std::string program_;
  std::mutex mutex_;
};

}  // namespace qm::app::shell
