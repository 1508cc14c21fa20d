// app/hubs/ssh_file_signals.h — what the vault commands ask of the SSH key-file writer.
#pragma once

namespace qm::app {

// Implemented by the key-file hub; registered as this interface type.
class SshFileSignals {
 public:
  virtual ~SshFileSignals() = default;
  // Wakes the key-file thread; does not wait for it.
  virtual void wake() = 0;
};

}  // namespace qm::app
