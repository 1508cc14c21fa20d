// app/files/transfer_hub.h — what the "files" thread shares with the commands: the transfer
// status behind its mutex, the pause of uploads and the thread's wake channel. Each change of the
// status answers the copy to announce, taken under the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "qm/app/records/file_records.h"

namespace qm::app {

class TransferHub {
 public:
  virtual ~TransferHub() = default;

  // Read before every uploaded blob; set by file_transfer_pause.
  virtual const std::atomic<bool>& pause_flag() const = 0;
  virtual TransferStatus set_pending(std::uint64_t files, std::uint64_t bytes) = 0;
  virtual TransferStatus clear_error() = 0;
  virtual TransferStatus set_error(std::optional<std::string> error) = 0;
  virtual TransferStatus set_active(std::optional<TransferProgress> active) = 0;
  // One wake for the "files" thread; never blocks.
  virtual void wake_transfer() = 0;
};

}  // namespace qm::app
