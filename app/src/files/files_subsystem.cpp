/*
 * Wires the file transfer parts together: the constructor builds the hub and the pass that reports
 * to it, then registers the hub with the managed states. No thread runs until start is called,
 * which is where a failure to start one can be returned.
 */
#include "qm/app/files/files_subsystem.h"

#include <utility>

#include "qm/app/shell/worker_kit.h"

namespace qm::app {

FilesSubsystem::FilesSubsystem(FilesSubsystemDeps deps)
    : hub_(std::move(deps.close_preview)),
      pass_(std::make_shared<FilesTransferPass>(FilesTransferDeps{.state = deps.state,
                                                                  .hub = hub_,
                                                                  .events = deps.events,
                                                                  .log = deps.log,
                                                                  .keystore = deps.keystore,
                                                                  .network = deps.network,
                                                                  .states = deps.states})),
      worker_log_(deps.worker_log) {
  // One hub is registered under two types, so commands and signal senders reach the same object.
  deps.states.manage<FileHub>(hub_);
  deps.states.manage<FileSignals>(hub_);
}

Result<void, shell::ThreadStartError> FilesSubsystem::start(shell::ThreadSet& threads) {
  return shell::start_worker(threads, kFilesWorker, hub_.waker(), pass_, worker_log_);
}

}  // namespace qm::app
