/*
 * Puts a gate before an in-memory store: each operation waits while the gate is held, then goes on
 * to the memory store. The gate's mutex is dropped before that call, so it guards only the flag,
 * and a later hold does not stop it.
 */
#include "held_secret_store.h"

namespace qm::ui_host {

void HeldSecretStore::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void HeldSecretStore::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

void HeldSecretStore::wait_while_held() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return !held_; });
}

Result<void, platform::SecretStoreError> HeldSecretStore::store(
    std::string_view user, std::span<const std::uint8_t> value) {
  wait_while_held();
  return memory_.store(user, value);
}

Result<std::optional<SecretBytes>, platform::SecretStoreError> HeldSecretStore::load(
    std::string_view user) {
  wait_while_held();
  return memory_.load(user);
}

Result<void, platform::SecretStoreError> HeldSecretStore::remove(std::string_view user) {
  wait_while_held();
  return memory_.remove(user);
}

}  // namespace qm::ui_host
