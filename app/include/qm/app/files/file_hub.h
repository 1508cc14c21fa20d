// app/files/file_hub.h — the shared state of the encrypted files: the transfer status and the
// pause of uploads shared with the "files" thread, that thread's waker, the deadline of the
// identity check for sensitive files and the file the preview window shows.
//
// Start-up makes one hub and registers it twice: as itself (`registry.manage<FileHub>(hub)`)
// for the file commands, and as FileSignals for the change notifier. Each member has its own
// mutex (the pause is an atomic); none is taken while the vault mutex is held, and events are
// sent after every mutex is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qm/app/events/event_sink.h"
#include "qm/app/files/transfer_hub.h"
#include "qm/app/hubs/file_signals.h"
#include "qm/app/records/file_records.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/core/util/clock.h"

namespace qm::app {

// How long a successful identity check opens the sensitive files.
inline constexpr std::int64_t kFileVerificationMs = 300000;

class FileHub final : public FileSignals, public TransferHub {
 public:
  // `close_preview` asks the main thread to close the window "preview" when it exists and
  // returns at once (none in headless runs); the identity check's deadline is kept in `clock`'s
  // wall-clock time, which must outlive the hub.
  explicit FileHub(std::function<void()> close_preview = {}, const Clock& clock = system_clock());

  // The sending end of the "files" thread's wake channel, which the thread is started with.
  const shell::Waker& waker() const { return waker_; }

  // files_wake_transfer: one wake for the "files" thread; never blocks.
  void wake_transfer() override;
  // files_on_lock: the identity check lapses, the preview item is forgotten and the preview
  // window is asked to close.
  void on_lock() override;
  // files_reset, after an account switch or the local wipe: a fresh status (showing the pause
  // as it really stands, which a reset does not lift), no preview item, the check lapsed.
  void reset();

  // file_verified_mark: opens the sensitive files for five minutes from now, then sends
  // "file-verified" (payload true) to every window.
  void verified_mark(EventSink& events);
  // file_verification_valid: now is strictly before the deadline.
  bool verification_valid() const;

  // files_set_preview_item and files_preview_ids (a list of at most one id).
  void set_preview_item(std::optional<std::string> item_id);
  std::vector<std::string> preview_ids() const;

  // Marks a file as read by an export or a content read for the guard's life, so that the
  // cache trim does not take its chunks from under the reader.
  class InUse {
   public:
    InUse(FileHub& hub, std::string item_id);
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    ~InUse();

   private:
    FileHub& hub_;
    std::string item_id_;
  };

  // The files the cache trim spares: the one the preview shows and those in use.
  std::vector<std::string> spared_ids() const;

  // Pauses or resumes uploads: the flag, then the status's copy of it, then "files-transfer"
  // with the status to every window; resuming also wakes the "files" thread.
  void set_paused(bool paused, EventSink& events);
  bool paused() const { return paused_.load(); }
  const std::atomic<bool>& pause_flag() const override { return paused_; }

  // A copy of the transfer status, taken under its mutex.
  TransferStatus status() const;
  // The "files" thread's changes of the status; each answers the copy to announce.
  TransferStatus set_pending(std::uint64_t files, std::uint64_t bytes) override;
  TransferStatus clear_error() override;
  TransferStatus set_error(std::optional<std::string> error) override;
  TransferStatus set_active(std::optional<TransferProgress> active) override;

 private:
  std::function<void()> close_preview_;
  const Clock& clock_;

  mutable std::mutex status_mutex_;
  TransferStatus status_;
  std::atomic<bool> paused_{false};
  shell::Waker waker_;
  mutable std::mutex verified_mutex_;
  std::int64_t verified_until_ = 0;
  mutable std::mutex preview_mutex_;
  std::optional<std::string> preview_item_;
  mutable std::mutex in_use_mutex_;
  std::multiset<std::string> in_use_;
};

}  // namespace qm::app
