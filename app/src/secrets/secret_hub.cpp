/*
 * Keeps the last recorded state of each entry and the last tray count, each under its own mutex,
 * and passes wake-ups on to the worker's waker.
 */
#include "qm/app/secrets/secret_hub.h"

namespace qm::app {

void SecretHub::wake() {
  waker_.wake();
}

void SecretHub::reset() {
  std::lock_guard lock(states_mutex_);
  states_.clear();
}

void SecretHub::set_state(const std::string& id, SecretState state, std::int64_t now_ms) {
  std::lock_guard lock(states_mutex_);
  states_[id] = SecretStateEntry{std::move(state), now_ms};
}

void SecretHub::remove_state(std::string_view id) {
  std::lock_guard lock(states_mutex_);
  if (const auto it = states_.find(id); it != states_.end())
    states_.erase(it);
}

std::uint64_t SecretHub::pending_count() {
  std::lock_guard lock(states_mutex_);
  std::uint64_t n = 0;
  for (const auto& [id, entry] : states_)
    n += secret_state_pending(entry.state.kind) ? 1 : 0;
  return n;
}

// Compares and stores under one lock, so of two callers with the same new count only one gets
// true.
bool SecretHub::tray_count_changed(std::uint64_t count) {
  std::lock_guard lock(tray_mutex_);
  if (tray_count_ == count)
    return false;
  tray_count_ = count;
  return true;
}

}  // namespace qm::app
