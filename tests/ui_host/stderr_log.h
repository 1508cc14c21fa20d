// tests/ui_host/stderr_log.h — the background workers' log lines of the test host, on standard
// error where a failed browser run shows them.
#pragma once

#include <iostream>
#include <mutex>

#include "qm/app/shell/log_sink.h"

namespace qm::ui_host {

class StderrLog final : public app::shell::LogSink {
 public:
  void info(std::string_view target, std::string_view text) override { put("INFO", target, text); }
  void warn(std::string_view target, std::string_view text) override { put("WARN", target, text); }
  void error(std::string_view target, std::string_view text) override {
    put("ERROR", target, text);
  }

 private:
  void put(std::string_view level, std::string_view target, std::string_view text) {
    std::lock_guard lock(mutex_);
    std::cerr << "qm-ui-host " << level << ' ' << target << ": " << text << '\n';
  }
  std::mutex mutex_;
};

}  // namespace qm::ui_host
