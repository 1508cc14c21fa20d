// app/hubs/file_signals.h — what the vault commands ask of the encrypted files.
#pragma once

#include "qm/app/hubs/vault_change.h"

namespace qm::app {

// Implemented by the file hub; registered as this interface type.
class FileSignals {
 public:
  virtual ~FileSignals() = default;
  // The vault is locked or gone: forget what needs the Vault Key (the preview item, the
  // verification) and close the preview window. Returns without waiting for the window.
  virtual void on_lock() = 0;
  // Wakes the "files" transfer thread; does not wait for it.
  virtual void wake_transfer() = 0;
};

// A vault change that leaves no unlocked vault is a lock; any other change wakes the transfers.
inline void on_vault_change(FileSignals& files, ChangeFacts& facts) {
  if (facts.vault_changed() && !facts.unlocked())
    files.on_lock();
  else
    files.wake_transfer();
}

}  // namespace qm::app
