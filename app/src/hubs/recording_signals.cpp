/*
 * Registers its signal members in a state registry, each under an explicitly named type, and hands
 * out the calls noted in a log guarded by a mutex.
 */
#include "qm/app/hubs/recording_signals.h"

#include <utility>

namespace qm::app {

void RecordingSignals::register_all(StateRegistry& states) {
  states.manage<TraySignals>(tray_);
  states.manage<SyncSignals>(sync_);
  states.manage<RepoSignals>(repo_);
  states.manage<SecretFileSignals>(secrets_);
  states.manage<FileSignals>(files_);
  states.manage<AgentSignals>(agent_);
  states.manage<SshFileSignals>(ssh_files_);
  states.manage<QuotaSignals>(quota_);
  states.manage<WebAppWindowSignals>(webapp_);
  states.manage<UpdaterSignals>(updater_);
}

std::vector<std::string> RecordingSignals::take() {
  return log_.take();
}

void RecordingSignals::Log::note(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> RecordingSignals::Log::take() {
  std::lock_guard lock(mutex_);
  // Reading and emptying happen under one lock, so a call noted from another thread lands in this
  // result or in the next one, not in both and not in neither.
  return std::exchange(calls_, {});
}

}  // namespace qm::app
