// app/command/recording_shell.h — shell actions without windows, for headless runs: counts what
// was asked of the shell.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "qm/app/command/app_handle.h"

namespace qm::app {

class RecordingShell final : public ShellActions {
 public:
  void show_main_window() override { ++main_window_shown_; }
  void webapp_forward() override { ++webapp_forwards_; }
  void hide_panel_window() override { ++panel_hidden_; }
  void preview_window_open(const std::string& id) override {
    std::lock_guard lock(mutex_);
    previews_opened_.push_back(id);
  }

  int main_window_shown() const { return main_window_shown_; }
  int webapp_forwards() const { return webapp_forwards_; }
  int panel_hidden() const { return panel_hidden_; }
  // The ids the preview window was opened on, in order.
  std::vector<std::string> previews_opened() const {
    std::lock_guard lock(mutex_);
    return previews_opened_;
  }

 private:
  std::atomic<int> main_window_shown_ = 0;
  std::atomic<int> webapp_forwards_ = 0;
  std::atomic<int> panel_hidden_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> previews_opened_;
};

}  // namespace qm::app
