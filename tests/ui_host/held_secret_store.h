// tests/ui_host/held_secret_store.h — the in-memory credential store, whose calls a test can hold
// until it lets them go, as the system keyring holds them while its own unlock prompt waits for
// the user.
#pragma once

#include <condition_variable>
#include <mutex>

#include "qm/platform/memory_secret_store.h"

namespace qm::ui_host {

class HeldSecretStore final : public platform::SecretStore {
 public:
  // From now on every call waits inside the store until `release`.
  void hold();
  // Lets the waiting calls and every later one through.
  void release();

  Result<void, platform::SecretStoreError> store(std::string_view user,
                                                 std::span<const std::uint8_t> value) override;
  Result<std::optional<SecretBytes>, platform::SecretStoreError> load(
      std::string_view user) override;
  Result<void, platform::SecretStoreError> remove(std::string_view user) override;

 private:
  void wait_while_held();

  platform::MemorySecretStore memory_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

}  // namespace qm::ui_host
