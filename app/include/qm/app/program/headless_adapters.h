// app/program/headless_adapters.h — the adapters of the hosts without a display (qm-invoke, the
// UI test host): every window action, notification, dialog and clipboard write is recorded or
// kept in memory, so that a run changes nothing on the desktop it runs on and a test can read
// what the program asked for.
#pragma once

#include <atomic>

#include "qm/app/command/recording_shell.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/webapps/recording_webapp_surface.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_autostart.h"
#include "qm/platform/memory_clipboard.h"
#include "qm/platform/network_cost.h"
#include "qm/platform/notifier.h"

namespace qm::app {

// Agent windows without a desktop: counts what the hub asked for.
class RecordingAgentWindows final : public AgentWindows {
 public:
  void confirm_window_open() override { ++opened_; }
  void confirm_window_hide() override { ++hidden_; }
  void show_main_window() override { ++main_shown_; }
  int opened() const { return opened_; }
  int hidden() const { return hidden_; }
  int main_shown() const { return main_shown_; }

 private:
  std::atomic<int> opened_ = 0;
  std::atomic<int> hidden_ = 0;
  std::atomic<int> main_shown_ = 0;
};

// What both headless hosts run the program with. Confirmations wait until answered by
// ssh_confirm_answer or their time-out; dialogs answer from a queue (cancelled when it is
// empty); secrets put on the clipboard are cleared only when the timers are advanced; launch at
// login is kept in memory; the connection counts as not metered.
struct HeadlessPlatform {
  RecordingShell shell;
  platform::MemoryClipboard clipboard;
  platform::ManualTimers timers;
  framework::MemoryDialogs dialogs;
  platform::RecordingNotifier notices;
  platform::FixedNetworkCost network_cost;
  platform::MemoryAutostart autostart;
  RecordingAgentWindows agent_windows;
  RecordingWebAppSurface webapp_surface;
  RecordingCommandLog log;
};

}  // namespace qm::app
