// app/updater/update_hub.h — the updater's shared state: its phase, the last check, the newer
// release found (for the windows, and the description kept for installing it), the download's
// progress, the last error and the schedule of automatic checks. One state lock guards all of
// that; the wake-up of the "updater" thread has a lock of its own, never held with it.
//
// Every change the windows should see is announced after the lock is released: the event
// "update-changed" with a fresh status, and, where the tray shows it, a tray refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/updater_signals.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/updater/update_status.h"
#include "qm/core/result.h"
#include "qm/core/util/clock.h"

namespace qm::app {

// Checks that succeed postpone the next automatic one by six hours, failed ones by one.
inline constexpr std::int64_t kUpdateRecheckAfterSuccessMs = 21'600'000;
inline constexpr std::int64_t kUpdateRecheckAfterFailureMs = 3'600'000;

struct UpdateHubSetup {
  std::string current;  // the running version, as text
  std::optional<std::string> disabled;
  std::optional<std::string> install_blocked;
  EventSink& events;
  std::function<void()> refresh_tray;  // may be empty
};

class UpdateHub final : public UpdaterSignals, public UpdaterTrayFeed {
 public:
  explicit UpdateHub(UpdateHubSetup setup);

  UpdateStatus status() const;

  // The one admission of checks and installations: from idle only, entering `phase` with the
  // error cleared and the progress reset; else "busy" and nothing changes.
  Result<void, CmdError> begin(UpdatePhase phase);

  // The download's bytes so far and its announced size; emits, leaves the tray alone.
  void set_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total);

  // The end of a check that read the manifest at `now_ms`: back to idle with the release it
  // found (or none), the next automatic check six hours on.
  void finish_check(std::int64_t now_ms, std::optional<core::PendingRelease> pending,
                    std::optional<core::AvailableUpdate> available);

  // A failed check, download or installation: back to idle with the message; the release and
  // the progress stay.
  void record_failure(std::string message);
  // After a failed check: the next automatic check one hour from `now_ms`.
  void postpone_after_failure(std::int64_t now_ms);

  // The verified package is being installed; `downloaded` becomes its size.
  void enter_installing(std::uint64_t size);

  // A copy of the release kept for installing, if any.
  std::optional<core::PendingRelease> pending() const;

  // Whether an automatic check is due at the clock's wall time (read only when the rest allows
  // one).
  bool automatic_check_due(bool update_auto, const Clock& clock) const;

  // The sending end of the "updater" thread's channel, which the thread is started with.
  const shell::Waker& waker() const { return waker_; }
  // The tray's install, set once at start-up.
  void set_install_starter(std::function<void()> start);

  // UpdaterSignals.
  void wake() override;
  // UpdaterTrayFeed.
  std::optional<UpdateOffer> available_version() override;
  bool install_blocked() override;
  void start_install() override;

 private:
  struct State {
    std::optional<std::int64_t> checked_at;
    std::optional<std::uint64_t> total;
    std::optional<core::AvailableUpdate> available;
    std::optional<std::string> error;
    std::uint64_t downloaded = 0;
    UpdatePhase phase = UpdatePhase::kIdle;
    std::optional<core::PendingRelease> pending;
    std::int64_t next_check_at = 0;
  };

  void announce(bool tray) const;

  const std::string current_;
  const std::optional<std::string> disabled_;
  const std::optional<std::string> install_blocked_;
  EventSink& events_;
  const std::function<void()> refresh_tray_;

  mutable std::mutex state_mutex_;
  State state_;

  shell::Waker waker_;
  std::mutex starter_mutex_;
  std::function<void()> install_starter_;
};

}  // namespace qm::app
