/*
 * Wraps another secret store and tells the event sink when calls into it start and stop being in
 * progress. Each operation holds a Running guard while the inner store works, and the guards share
 * one counter under a mutex.
 */
#include "qm/app/state/watched_secret_store.h"

#include "qm/app/events/events.h"

namespace qm::app {

// Marks one call as running for as long as it lives.
class WatchedSecretStore::Running {
 public:
  explicit Running(WatchedSecretStore& store) : store_(store) { store_.begin(); }
  ~Running() { store_.end(); }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  WatchedSecretStore& store_;
};

void WatchedSecretStore::begin() {
  // The lock also covers the event, so the signals go out in the order the counter changed.
  std::lock_guard lock(mutex_);
  // Two overlapping calls count 0, 1, 2, 1, 0 and send one true and one false. Without a sink the
  // counting goes on silently.
  if (running_++ == 0)
    if (EventSink* sink = sink_.load())
      emit_keyring_waiting(*sink, true);
}

void WatchedSecretStore::end() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0)
    if (EventSink* sink = sink_.load())
      emit_keyring_waiting(*sink, false);
}

Result<void, platform::SecretStoreError> WatchedSecretStore::store(
    std::string_view user, std::span<const std::uint8_t> value) {
  Running running(*this);
  return inner_.store(user, value);
}

Result<std::optional<SecretBytes>, platform::SecretStoreError> WatchedSecretStore::load(
    std::string_view user) {
  Running running(*this);
  return inner_.load(user);
}

Result<void, platform::SecretStoreError> WatchedSecretStore::remove(std::string_view user) {
  Running running(*this);
  return inner_.remove(user);
}

}  // namespace qm::app
