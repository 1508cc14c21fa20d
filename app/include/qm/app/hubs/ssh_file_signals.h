// app/hubs/ssh_file_signals.h — what the vault commands ask of the SSH key-file writer.
#pragma once

#include "qm/app/hubs/vault_change.h"

namespace qm::app {

// Implemented by the key-file hub; registered as this interface type.
class SshFileSignals {
 public:
  virtual ~SshFileSignals() = default;
  // Wakes the key-file thread; does not wait for it.
  virtual void wake() = 0;
};

// Every change wakes the key-file thread.
inline void on_vault_change(SshFileSignals& key_files, ChangeFacts&) {
  key_files.wake();
}

}  // namespace qm::app
