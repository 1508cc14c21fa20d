// app/program/headless_adapters.h — the adapters of the hosts without a display (qm-invoke, the
// UI test host, the tests that build the program): every window action, notification, dialog and
// clipboard write is recorded or kept in memory, so that a run changes nothing on the desktop it
// runs on and a test can read what the program asked for. headless_program_adapters fills the
// program's adapters from them for every such host.
#pragma once

#include <atomic>
#include <cstddef>

#include "qm/app/api_keys/provider_commands.h"
#include "qm/app/command/app_handle.h"
#include "qm/app/command/dispatcher.h"
#include "qm/app/command/recording_shell.h"
#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/program/program_adapters.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/table/program_commands.h"
#include "qm/app/webapps/recording_webapp_surface.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/platform/keystore.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_autostart.h"
#include "qm/platform/memory_clipboard.h"
#include "qm/platform/network_cost.h"
#include "qm/platform/notifier.h"
#include "qm/platform/spawner.h"
#include "qm/quota/environment.h"
#include "qm/quota/http_transport.h"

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

// What every headless host runs the program with. Confirmations wait until answered by
// ssh_confirm_answer or their time-out; dialogs answer from a queue (cancelled when it is
// empty); the clipboard is in memory, its secrets cleared on the host's clipboard timers; launch
// at login is kept in memory; the connection counts as not metered. `timers` move only when the
// host advances them.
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

// What differs between the headless hosts: where the events go, the credential store, what
// takes the links, folders and programs opened, the environment and HTTPS client of the quota
// readings, the threads' log, and the clock that clears secrets put on the clipboard (after
// their delay and on a lock, as on the desktop): real time for a program a script drives, the
// platform's `timers` for a host whose test moves the clock.
struct HeadlessHostParts {
  EventSink& events;
  platform::Keystore& keystore;
  platform::Spawner& spawner;
  const quota::Environment& quota_env;
  quota::HttpTransportFactory& quota_transports;
  shell::LogSink& worker_log;
  platform::Timers& clipboard_timers;
};

// The program's adapters of a headless host: the platform's recordings (the updater's notices
// among the quota's) and the host's own parts. The updater knows no program file, so an
// installation stops before anything is replaced; the runtime is smaller than the desktop's (2
// task threads, a blocking pool of 4). Every other value member keeps ProgramAdapters' default; a
// host that needs another (its home, its agent socket, its update server) assigns it to the
// result.
ProgramAdapters headless_program_adapters(HeadlessPlatform& platform, const HeadlessHostParts& own);

// The runtime's threads of a headless run: task threads and the blocking pool.
inline constexpr std::size_t kHeadlessTaskThreads = 2;
inline constexpr std::size_t kHeadlessBlockingThreads = 4;

// The back end wired for runs without windows (tests, the scripted front end, the benchmarks):
// the program's commands, a recording shell and a recording event sink.
class HeadlessBackend {
 public:
  // Uses the program's command table unless another is given.
  explicit HeadlessBackend(CommandTable table = program_commands())
      : app_(shell_, events_),
        runtime_(kHeadlessTaskThreads, kHeadlessBlockingThreads),
        dispatcher_(table, CommandContext{app_, states_, runtime_}) {
    states_.manage<platform::Clipboard>(clipboard_);
    states_.manage<ApiKeyProviderLookup>(providers_);
  }

  Dispatcher& dispatcher() { return dispatcher_; }
  RecordingEventSink& events() { return events_; }
  RecordingShell& shell() { return shell_; }
  StateRegistry& states() { return states_; }
  Runtime& runtime() { return runtime_; }
  platform::MemoryClipboard& clipboard() { return clipboard_; }

 private:
  RecordingShell shell_;
  platform::MemoryClipboard clipboard_;
  TableProviderLookup providers_;
  RecordingEventSink events_;
  StateRegistry states_;
  AppHandle app_;
  Runtime runtime_;
  Dispatcher dispatcher_;
};

}  // namespace qm::app
