/*
 * Keeps secrets in an in-process map keyed by user, and can be told to fail. Store, load and
 * remove each take the mutex, count the call and then return the set failure before touching the
 * map, so a failing call still counts but changes nothing. A failure stays in force until
 * fail_with gets an empty optional.
 */
#include "qm/platform/memory_secret_store.h"

namespace qm::platform {

Result<void, SecretStoreError> MemorySecretStore::store(std::string_view user,
                                                        std::span<const std::uint8_t> value) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_)
    return *failure_;
  entries_.insert_or_assign(std::string(user), SecretBytes(value));
  return {};
}

Result<std::optional<SecretBytes>, SecretStoreError> MemorySecretStore::load(
    std::string_view user) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_)
    return *failure_;
  const auto it = entries_.find(user);
  if (it == entries_.end())
    return std::optional<SecretBytes>{};
  // The caller gets a clone, so the entry itself stays in the map for later loads.
  return std::optional<SecretBytes>(it->second.clone());
}

Result<void, SecretStoreError> MemorySecretStore::remove(std::string_view user) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_)
    return *failure_;
  const auto it = entries_.find(user);
  if (it == entries_.end())
    return SecretStoreError{SecretStoreError::Kind::kNoEntry, ""};
  entries_.erase(it);
  return {};
}

void MemorySecretStore::fail_with(std::optional<SecretStoreError> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

int MemorySecretStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool MemorySecretStore::contains(std::string_view user) const {
  std::lock_guard lock(mutex_);
  return entries_.find(user) != entries_.end();
}

}  // namespace qm::platform
