// app/secrets/secret_hub.h — the shared state of the repository secret files: the waker of the
// "repo-secrets" thread, the last state of every tracked file, the count the tray was last given,
// and the work lock that keeps a pass, a tracking run and a resolution from overlapping.
//
// Lock order: the work lock is outermost; under it the vault mutex, the settings mutex, the
// states and the tray count are each taken alone. No member's mutex is held across a call into
// another subsystem, except the work lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "qm/app/hubs/secret_file_signals.h"
#include "qm/app/secrets/secret_file.h"
#include "qm/app/shell/worker_kit.h"

namespace qm::app {

struct SecretStateEntry {
  SecretState state;
  std::int64_t checked_at = 0;
};

using SecretStates = std::map<std::string, SecretStateEntry, std::less<>>;

class SecretHub final : public SecretFileSignals, public SecretTrayFeed {
 public:
  // The sending end of the "repo-secrets" thread's channel, which the thread is started with.
  const shell::Waker& waker() const { return waker_; }
  // Asks the "repo-secrets" thread for a pass; never blocks.
  void wake() override;

  // Forgets every recorded state (account switch, local wipe).
  void reset();
  void set_state(const std::string& id, SecretState state, std::int64_t now_ms);
  void remove_state(std::string_view id);
  // Runs `f` on the state map under its mutex.
  template <class F>
  auto with_states(F&& f) {
    std::lock_guard lock(states_mutex_);
    return std::forward<F>(f)(states_);
  }

  // The files in a state that waits for the user.
  std::uint64_t pending_count() override;
  // Stores the count handed to the tray; false when it is the one handed last time.
  bool tray_count_changed(std::uint64_t count);

  std::mutex& work_lock() { return work_lock_; }

 private:
  shell::Waker waker_;
  std::mutex states_mutex_;
  SecretStates states_;
  std::mutex tray_mutex_;
  std::optional<std::uint64_t> tray_count_;
  std::mutex work_lock_;
};

}  // namespace qm::app
