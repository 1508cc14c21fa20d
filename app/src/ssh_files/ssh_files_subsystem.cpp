/*
 * Builds the key-files hub from the subsystem's dependencies, registers it with the state registry
 * and starts the worker that keeps it in sync. Each pass calls the hub's sync and returns the
 * worker's fixed period.
 */
#include "qm/app/ssh_files/ssh_files_subsystem.h"

#include <memory>
#include <utility>

#include "qm/app/hubs/ssh_file_signals.h"
#include "qm/app/shell/worker_kit.h"

namespace qm::app {
namespace {

// The key-file thread's pass.
class KeyFilesPass final : public shell::WorkerPass {
 public:
  explicit KeyFilesPass(KeyFilesHub& hub) : hub_(hub) {}
  std::optional<std::chrono::milliseconds> run() override {
    hub_.sync();
    return kKeyFilesWorker.period;
  }

 private:
  // Not owned: the hub lives in SshFilesSubsystem, which therefore has to outlive the worker.
  KeyFilesHub& hub_;
};

}  // namespace

SshFilesSubsystem::SshFilesSubsystem(SshFilesSubsystemDeps deps)
    : hub_({.state = deps.state,
            .events = deps.events,
            .log = deps.log,
            .home = std::move(deps.home),
            .stamp = std::move(deps.backup_stamp)}),
      worker_log_(deps.worker_log) {
  deps.states.manage<KeyFilesHub>(hub_);
  // The same hub again under its signal type, the one ChangeNotifier looks up.
  deps.states.manage<SshFileSignals>(hub_);
}

Result<void, shell::ThreadStartError> SshFilesSubsystem::start(shell::ThreadSet& threads) {
  return shell::start_worker(threads, kKeyFilesWorker, hub_.waker(),
                             std::make_shared<KeyFilesPass>(hub_), worker_log_);
}

}  // namespace qm::app
