/*
 * Holds the updater's state and tells the windows and the tray about changes. state_mutex_ guards
 * the phase, progress, release and schedule; starter_mutex_ guards the install callback.
 * Operations start with begin, which admits one at a time, and finish through finish_check or
 * record_failure. Changes are announced after the lock is released, because announce calls status,
 * which takes the same lock.
 */
#include "qm/app/updater/update_hub.h"

#include "qm/app/events/events.h"

namespace qm::app {

UpdateHub::UpdateHub(UpdateHubSetup setup)
    : current_(std::move(setup.current)),
      disabled_(std::move(setup.disabled)),
      install_blocked_(std::move(setup.install_blocked)),
      events_(setup.events),
      refresh_tray_(std::move(setup.refresh_tray)) {}

UpdateStatus UpdateHub::status() const {
  std::lock_guard lock(state_mutex_);
  // One lock covers the whole copy, so phase, progress and error belong to the same moment. The
  // values are positional and must follow the field order of UpdateStatus.
  return {current_,         disabled_,         install_blocked_, state_.phase, state_.checked_at,
          state_.available, state_.downloaded, state_.total,     state_.error};
}

void UpdateHub::announce(bool tray) const {
  emit_record(events_, RecordEvent::kUpdateChanged, status());
  if (tray && refresh_tray_)
    refresh_tray_();
}

Result<void, CmdError> UpdateHub::begin(UpdatePhase phase) {
  {
    std::lock_guard lock(state_mutex_);
    // The test and the phase change share one lock, so two callers cannot both find the hub idle.
    // The old error and progress are cleared, but a known release stays available.
    if (state_.phase != UpdatePhase::kIdle)
      return fail(CmdError{ErrorCode::kBusy, "正在检查或安装更新"});
    state_.phase = phase;
    state_.error.reset();
    state_.downloaded = 0;
    state_.total.reset();
  }
  announce(true);
  return {};
}

void UpdateHub::set_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  {
    std::lock_guard lock(state_mutex_);
    state_.downloaded = downloaded;
    state_.total = total;
  }
  // Progress goes to the windows without rebuilding the tray.
  announce(false);
}

void UpdateHub::finish_check(std::int64_t now_ms, std::optional<core::PendingRelease> pending,
                             std::optional<core::AvailableUpdate> available) {
  {
    std::lock_guard lock(state_mutex_);
    state_.phase = UpdatePhase::kIdle;
    state_.checked_at = now_ms;
    state_.available = std::move(available);
    state_.pending = std::move(pending);
    state_.next_check_at = now_ms + kUpdateRecheckAfterSuccessMs;
  }
  announce(true);
}

// The available and pending release are left alone, so an install can be retried without a new
// check.
void UpdateHub::record_failure(std::string message) {
  {
    std::lock_guard lock(state_mutex_);
    state_.phase = UpdatePhase::kIdle;
    state_.error = std::move(message);
  }
  announce(true);
}

// Sends no announcement, since the next check time is not part of the status.
void UpdateHub::postpone_after_failure(std::int64_t now_ms) {
  std::lock_guard lock(state_mutex_);
  state_.next_check_at = now_ms + kUpdateRecheckAfterFailureMs;
}

void UpdateHub::enter_installing(std::uint64_t size) {
  {
    std::lock_guard lock(state_mutex_);
    state_.phase = UpdatePhase::kInstalling;
    // Sets the final byte count here, because the last progress report may have been skipped by
    // the sink's time limit.
    state_.downloaded = size;
  }
  announce(true);
}

std::optional<core::PendingRelease> UpdateHub::pending() const {
  std::lock_guard lock(state_mutex_);
  return state_.pending;
}

bool UpdateHub::automatic_check_due(bool update_auto, const Clock& clock) const {
  std::lock_guard lock(state_mutex_);
  if (!update_auto || disabled_ || state_.phase != UpdatePhase::kIdle)
    return false;
  // The bound is inclusive: with next_check_at at 5000, a check is due at 5000 but not at 4999.
  return clock.wall_ms() >= state_.next_check_at;
}

void UpdateHub::set_install_starter(std::function<void()> start) {
  std::lock_guard lock(starter_mutex_);
  install_starter_ = std::move(start);
}

void UpdateHub::wake() {
  waker_.wake();
}

std::optional<UpdateOffer> UpdateHub::available_version() {
  std::lock_guard lock(state_mutex_);
  if (!state_.available)
    return std::nullopt;
  using Phase = UpdateOffer::Phase;
  Phase phase = install_blocked_ ? Phase::kBlocked : Phase::kInstallable;
  // A running download or install takes precedence over the blocked state. A running check does
  // not count as busy here, so an already known version is still offered.
  if (state_.phase == UpdatePhase::kDownloading || state_.phase == UpdatePhase::kInstalling)
    phase = Phase::kBusy;
  return UpdateOffer{phase, state_.available->version};
}

bool UpdateHub::install_blocked() {
  return install_blocked_.has_value();
}

void UpdateHub::start_install() {
  std::function<void()> start;
  {
    std::lock_guard lock(starter_mutex_);
    // The callback is copied under the lock and called outside it, so it may use the hub or
    // replace the starter without blocking on this mutex.
    start = install_starter_;
  }
  if (start)
    start();
}

}  // namespace qm::app
