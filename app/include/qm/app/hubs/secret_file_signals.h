// app/hubs/secret_file_signals.h — what the vault commands ask of the repository secret files.
#pragma once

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

}  // namespace qm::app
