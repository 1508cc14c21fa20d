// app/hubs/vault_change.h — what a hub is told of one change to the vault. Every signals
// interface has its `on_vault_change`, and the change notifier calls those of the registered
// hubs in its fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace qm::app {

class EventSink;

// The two announcements: the vault's existence, identity or lock state may have changed, or
// items were created, edited, moved to or from the trash, or purged.
enum class VaultChange : std::uint8_t { kVault, kItems };

// One announcement as the hubs see it. The lock state is read once, when a hub first asks, so
// that a change nobody asks about takes no vault mutex.
class ChangeFacts {
 public:
  ChangeFacts(VaultChange change, EventSink& events, std::function<bool()> read_unlocked)
      : change_(change), events_(events), read_unlocked_(std::move(read_unlocked)) {}

  bool vault_changed() const { return change_ == VaultChange::kVault; }
  // Whether a vault is open and unlocked.
  bool unlocked() {
    if (!unlocked_)
      unlocked_ = read_unlocked_();
    return *unlocked_;
  }
  EventSink& events() { return events_; }

 private:
  VaultChange change_;
  EventSink& events_;
  std::function<bool()> read_unlocked_;
  std::optional<bool> unlocked_;
};

}  // namespace qm::app
