// app/hubs/secret_file_signals.h — what the vault commands ask of the repository secret files.
#pragma once

namespace qm::app {

// Implemented by the secret-file hub; registered as this interface type.
class SecretFileSignals {
 public:
  virtual ~SecretFileSignals() = default;
  // Wakes the "repo-secrets" thread for a pass now; does not wait for it.
  virtual void wake() = 0;
};

}  // namespace qm::app
