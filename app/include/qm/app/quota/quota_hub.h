// app/quota/quota_hub.h — what the quota monitor knows about each AI subscription while the
// program runs: the last reading, when the entry is next due, its failures and whether it runs
// low. The states live in memory only; locking the vault forgets them, and only each entry's
// snapshot survives a restart as a per-device value.
//
// Lock order: the vault mutex of AppState, then `states`; `states` is released before the tray
// count is taken; the waker is used alone. The pass lock is taken first by every refresh pass
// and held for its whole length, network included.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qm/app/hubs/quota_signals.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/core/vault/vault.h"
#include "qm/quota/entry.h"
#include "qm/quota/quota_error.h"
#include "qm/quota/records.h"

namespace qm::app {

struct QuotaEntryState {
  // When the pass that last read the entry had finished all its readings.
  std::optional<std::int64_t> checked_at;
  // provider "|" credential_ref, as last seen; a change makes the entry due at once.
  std::string credential_key;
  std::optional<quota::Snapshot> snapshot;
  std::optional<quota::QuotaError> last_error;
  // When the entry is next due for a background reading; 0 is due now.
  std::int64_t next_at = 0;
  std::uint32_t failures = 0;
  bool checking = false;
  bool low = false;
  bool snapshot_loaded = false;
};

using QuotaStates = std::unordered_map<std::string, QuotaEntryState>;

// The credential key of an entry: its provider, "|", its credential reference (empty when none).
std::string quota_credential_key(const quota::QuotaEntry& entry);

class QuotaHub final : public QuotaSignals, public QuotaTrayFeed {
 public:
  // `refresh_tray` rebuilds the tray (which reads low_count() again); called with no lock held.
  explicit QuotaHub(std::function<void()> refresh_tray);

  // The sending end of the "quota" thread's channel, which the thread is started with.
  const shell::Waker& waker() const { return waker_; }

  // QuotaSignals: wakes the thread; forgets every state; hands the low count to the tray.
  void wake() override;
  void reset() override;
  void tray_sync() override;

  // QuotaTrayFeed: the number of entries whose quota is low.
  std::uint64_t low_count() override;

  // Brings the states in line with the entries just read: states of vanished entries dropped,
  // new ones made, each entry's stored snapshot read the first time it is seen, a changed
  // credential making the entry due with a clean failure count, the low flags computed again.
  // The caller holds the vault mutex; reads nothing from the network, writes nothing.
  void sync(core::Vault& vault, const std::vector<quota::QuotaEntry>& entries);

  // Runs `f` on the states under their mutex.
  template <class F>
  auto with_states(F&& f) -> std::invoke_result_t<F, QuotaStates&> {
    std::lock_guard lock(states_mutex_);
    return std::forward<F>(f)(states_);
  }

  // Held by a refresh pass for its whole length.
  std::mutex& pass_lock() { return pass_lock_; }

 private:
  std::function<void()> refresh_tray_;

  shell::Waker waker_;

  std::mutex states_mutex_;
  QuotaStates states_;

  std::mutex tray_mutex_;
  std::optional<std::uint64_t> tray_low_;

  std::mutex pass_lock_;
};

}  // namespace qm::app
