// app/state/watched_secret_store.h — the credential store as the program calls it: every call goes
// to the system's store unchanged, and the main window hears while one is running, so that it
// can say that the system keyring is waiting (its own unlock prompt may be open).
#pragma once

#include <atomic>
#include <mutex>

#include "qm/app/events/event_sink.h"
#include "qm/platform/secret_store.h"

namespace qm::app {

class WatchedSecretStore final : public platform::SecretStore {
 public:
  explicit WatchedSecretStore(platform::SecretStore& inner) : inner_(inner) {}

  // From now on "keyring-waiting" true goes to the main window when a call starts while none
  // runs, and false when the last running call ends. Before this the calls are only passed on.
  void report_to(EventSink& sink) { sink_.store(&sink); }

  Result<void, platform::SecretStoreError> store(std::string_view user,
                                                 std::span<const std::uint8_t> value) override;
  Result<std::optional<SecretBytes>, platform::SecretStoreError> load(
      std::string_view user) override;
  Result<void, platform::SecretStoreError> remove(std::string_view user) override;

 private:
  class Running;
  void begin();
  void end();

  platform::SecretStore& inner_;
  std::atomic<EventSink*> sink_{nullptr};
  // Held while the count changes and its event is sent, so that the events keep their order.
  std::mutex mutex_;
  int running_ = 0;
};

}  // namespace qm::app
