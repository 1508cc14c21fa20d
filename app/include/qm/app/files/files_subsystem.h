// app/files/files_subsystem.h — the encrypted files as start-up wires them: the hub, registered as
// FileHub (the file commands) and FileSignals (the change notifier), and the "files" thread,
// which keeps the transfer status's pending counts, moves the blobs and trims the local cache.
#pragma once

#include <functional>
#include <memory>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/files/transfer_pass.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/state/app_state.h"
#include "qm/platform/keystore.h"
#include "qm/platform/network_cost.h"

namespace qm::app {

struct FilesSubsystemDeps {
  AppState& state;
  EventSink& events;
  CommandLog& log;
  // Where a pass of the "files" thread that throws is logged; outlives the thread set.
  shell::LogSink& worker_log;
  platform::Keystore& keystore;
  // Whether the connection is metered, for the downloads of files kept offline.
  platform::NetworkCost& network;
  // Where the hub is registered, and where the passes find the sync worker.
  StateRegistry& states;
  // Asks the main thread to close the window "preview"; none where no window shows one.
  std::function<void()> close_preview = {};
};

class FilesSubsystem final : public shell::Subsystem {
 public:
  // Registers FileHub and FileSignals.
  explicit FilesSubsystem(FilesSubsystemDeps deps);
  FilesSubsystem(const FilesSubsystem&) = delete;
  FilesSubsystem& operator=(const FilesSubsystem&) = delete;

  // Starts the "files" thread over the hub's waker; wakes that came before give its first
  // pass.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

  FileHub& hub() { return hub_; }

 private:
  FileHub hub_;
  std::shared_ptr<FilesTransferPass> pass_;
  shell::LogSink& worker_log_;
};

}  // namespace qm::app
