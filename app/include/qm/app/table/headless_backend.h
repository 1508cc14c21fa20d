// app/table/headless_backend.h — the back end wired for runs without windows (tests, the
// scripted front end): the program's commands, a recording shell and a recording event sink.
#pragma once

#include "qm/app/api_keys/provider_commands.h"
#include "qm/app/command/app_handle.h"
#include "qm/app/command/dispatcher.h"
#include "qm/app/command/recording_shell.h"
#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/table/program_commands.h"
#include "qm/platform/memory_clipboard.h"

namespace qm::app {

// The runtime's threads of a headless run: task threads and the blocking pool.
inline constexpr std::size_t kHeadlessTaskThreads = 2;
inline constexpr std::size_t kHeadlessBlockingThreads = 4;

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
