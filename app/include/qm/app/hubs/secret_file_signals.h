// app/hubs/secret_file_signals.h — what the vault commands ask of the repository secret files,
// and what the tray reads of them.
#pragma once

#include <cstdint>

#include "qm/app/hubs/vault_change.h"

namespace qm::app {

// Implemented by the secret-file hub; registered as this interface type.
class SecretFileSignals {
 public:
  virtual ~SecretFileSignals() = default;
  // Wakes the "repo-secrets" thread for a pass now; does not wait for it.
  virtual void wake() = 0;
};

// Every change wakes the secret-file thread.
inline void on_vault_change(SecretFileSignals& secrets, ChangeFacts&) {
  secrets.wake();
}

// The repository secret files that wait for the user.
class SecretTrayFeed {
 public:
  virtual ~SecretTrayFeed() = default;
  // The number of secret files waiting to be resolved.
  virtual std::uint64_t pending_count() = 0;
};

}  // namespace qm::app
