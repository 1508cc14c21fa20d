// app/hubs/quota_signals.h — what the vault commands ask of the quota monitor, and what the tray
// reads of it.
#pragma once

#include <cstdint>

#include "qm/app/hubs/vault_change.h"

namespace qm::app {

// Implemented by the quota hub; registered as this interface type.
class QuotaSignals {
 public:
  virtual ~QuotaSignals() = default;
  // Wakes the "quota" thread; does not wait for it.
  virtual void wake() = 0;
  // Clears the per-entry state and asks for everything to be refreshed at the next pass.
  virtual void reset() = 0;
  // Stores the current low count and refreshes the tray when it changed.
  virtual void tray_sync() = 0;
};

// While the vault is unlocked a change wakes the quota thread; otherwise the entries are
// cleared and the tray's count follows.
inline void on_vault_change(QuotaSignals& quota, ChangeFacts& facts) {
  if (facts.unlocked()) {
    quota.wake();
  } else {
    quota.reset();
    quota.tray_sync();
  }
}

// The AI-tool subscriptions.
class QuotaTrayFeed {
 public:
  virtual ~QuotaTrayFeed() = default;
  // The number of quota entries running low.
  virtual std::uint64_t low_count() = 0;
};

}  // namespace qm::app
