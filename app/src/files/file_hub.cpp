/*
 * Holds what the file commands and the transfer share: the verification deadline, the previewed
 * item, the items in use and the transfer status. Separate mutexes guard these four, and no method
 * holds two at once. The status setters return a copy made under the lock, so that a caller can
 * emit it after the lock is released.
 */
#include "qm/app/files/file_hub.h"

#include "qm/app/events/events.h"

namespace qm::app {

FileHub::FileHub(std::function<void()> close_preview, const Clock& clock)
    : close_preview_(std::move(close_preview)), clock_(clock) {}

void FileHub::wake_transfer() {
  waker_.wake();
}

// Verification ends and the preview id is cleared before the window is closed. The callback runs
// with no hub mutex held, so it may call back into the hub.
void FileHub::on_lock() {
  {
    std::lock_guard lock(verified_mutex_);
    verified_until_ = 0;
  }
  set_preview_item(std::nullopt);
  if (close_preview_)
    close_preview_();
}

void FileHub::reset() {
  {
    std::lock_guard lock(status_mutex_);
    status_ = TransferStatus{};
    // The pause setting survives a reset; without this line the new status could disagree with
    // paused_.
    status_.paused = paused_.load();
  }
  set_preview_item(std::nullopt);
  std::lock_guard lock(verified_mutex_);
  verified_until_ = 0;
}

void FileHub::verified_mark(EventSink& events) {
  {
    std::lock_guard lock(verified_mutex_);
    verified_until_ = clock_.wall_ms() + kFileVerificationMs;
  }
  emit_file_verified(events);
}

bool FileHub::verification_valid() const {
  const std::int64_t at = clock_.wall_ms();
  std::lock_guard lock(verified_mutex_);
  // The deadline itself is already too late, and a deadline of 0 means not verified.
  return at < verified_until_;
}

void FileHub::set_preview_item(std::optional<std::string> item_id) {
  std::lock_guard lock(preview_mutex_);
  preview_item_ = std::move(item_id);
}

std::vector<std::string> FileHub::preview_ids() const {
  std::lock_guard lock(preview_mutex_);
  if (!preview_item_)
    return {};
  return {*preview_item_};
}

FileHub::InUse::InUse(FileHub& hub, std::string item_id) : hub_(hub), item_id_(std::move(item_id)) {
  std::lock_guard lock(hub_.in_use_mutex_);
  hub_.in_use_.insert(item_id_);
}

FileHub::InUse::~InUse() {
  std::lock_guard lock(hub_.in_use_mutex_);
  // Erasing through the iterator removes a single entry. Erasing by value could also drop the
  // marks of other users of the same item that are still running.
  hub_.in_use_.erase(hub_.in_use_.find(item_id_));
}

std::vector<std::string> FileHub::spared_ids() const {
  // preview_ids takes and releases its own lock first. An item both previewed and in use appears
  // twice in the result.
  std::vector<std::string> ids = preview_ids();
  std::lock_guard lock(in_use_mutex_);
  ids.insert(ids.end(), in_use_.begin(), in_use_.end());
  return ids;
}

void FileHub::set_paused(bool paused, EventSink& events) {
  // Set before the status is published and before the wake below, so a transfer that wakes up
  // finds the new value.
  paused_.exchange(paused);
  TransferStatus copy;
  {
    std::lock_guard lock(status_mutex_);
    status_.paused = paused;
    copy = status_;
  }
  emit_record(events, RecordEvent::kFilesTransfer, copy);
  if (!paused)
    wake_transfer();
}

TransferStatus FileHub::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

TransferStatus FileHub::set_pending(std::uint64_t files, std::uint64_t bytes) {
  std::lock_guard lock(status_mutex_);
  status_.pending_files = files;
  status_.pending_bytes = bytes;
  return status_;
}

TransferStatus FileHub::clear_error() {
  std::lock_guard lock(status_mutex_);
  status_.error.reset();
  return status_;
}

TransferStatus FileHub::set_error(std::optional<std::string> error) {
  std::lock_guard lock(status_mutex_);
  status_.error = std::move(error);
  return status_;
}

TransferStatus FileHub::set_active(std::optional<TransferProgress> active) {
  std::lock_guard lock(status_mutex_);
  status_.active = std::move(active);
  return status_;
}

}  // namespace qm::app
