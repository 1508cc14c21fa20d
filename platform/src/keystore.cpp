/*
 * Puts two caches in front of a secret store: whether a key exists, and the bytes of keys that
 * get() has asked for. Writes and removals reach the store first and the caches after it, so a
 * failed call leaves both caches as they were. load() goes to the store each time, while get() and
 * has() do so only when their cache has no answer. Each cache has its own mutex, and neither is
 * held during a store call.
 */
#include "qm/platform/keystore.h"

namespace qm::platform {
namespace {

std::optional<SecretBytes> copy_of(const std::optional<SecretBytes>& value) {
  if (!value)
    return std::nullopt;
  return value->clone();
}

}  // namespace

// Scope "acc" and name "pin" give "acc/pin", 3 + 1 + 3 = 7 bytes reserved. Stored entries are
// found by this form, so changing it loses them.
std::string keystore_user(std::string_view scope, std::string_view name) {
  std::string user;
  user.reserve(scope.size() + 1 + name.size());
  user.append(scope).append("/").append(name);
  return user;
}

Result<void, SecretStoreError> Keystore::set(std::string_view scope, std::string_view name,
                                             std::span<const std::uint8_t> value) {
  const std::string key = keystore_user(scope, name);
  QM_TRY(store_.store(key, value));
  cache_update(key, SecretBytes(value));
  return {};
}

Result<void, SecretStoreError> Keystore::remove(std::string_view scope, std::string_view name) {
  const std::string key = keystore_user(scope, name);
  auto removed = store_.remove(key);
  // Removing an entry that is not there counts as success, and its absence is cached like that of
  // a removed one.
  if (!removed.ok() && removed.error().kind() != SecretStoreError::Kind::kNoEntry)
    return std::move(removed).error();
  cache_update(key, std::nullopt);
  return {};
}

Result<std::optional<SecretBytes>, SecretStoreError> Keystore::load(std::string_view scope,
                                                                    std::string_view name) {
  const std::string key = keystore_user(scope, name);
  QM_TRY_ASSIGN(std::optional<SecretBytes> value, store_.load(key));
  cache_update(key, value);
  return value;
}

Result<std::optional<SecretBytes>, SecretStoreError> Keystore::get(std::string_view scope,
                                                                   std::string_view name) {
  const std::string key = keystore_user(scope, name);
  {
    std::lock_guard lock(values_mutex_);
    const auto it = values_.find(key);
    // A cached nullopt is an answer too: the key is known to be absent and the store is not asked
    // again.
    if (it != values_.end())
      return copy_of(it->second);
  }
  // load() refreshes a value already cached but adds none; the insert below is what makes later
  // updates reach this key.
  QM_TRY_ASSIGN(std::optional<SecretBytes> value, load(scope, name));
  std::lock_guard lock(values_mutex_);
  // Another thread may have loaded meanwhile; the later insert wins and the replaced bytes
  // are wiped by SecretBytes itself.
  values_.insert_or_assign(key, copy_of(value));
  return value;
}

Result<bool, SecretStoreError> Keystore::has(std::string_view scope, std::string_view name) {
  {
    std::lock_guard lock(presence_mutex_);
    const auto it = presence_.find(keystore_user(scope, name));
    if (it != presence_.end())
      return it->second;
  }
  QM_TRY_ASSIGN(const std::optional<SecretBytes> value, load(scope, name));
  // load() has recorded the presence through cache_update, so the next call is answered from the
  // map.
  return value.has_value();
}

// The presence lock is released before the value lock is taken. They are never nested here, so no
// lock order is needed.
void Keystore::cache_update(const std::string& key, const std::optional<SecretBytes>& value) {
  {
    std::lock_guard lock(presence_mutex_);
    presence_.insert_or_assign(key, value.has_value());
  }
  std::lock_guard lock(values_mutex_);
  // Only keys a cached read asked for live in the value map; others are not added here.
  const auto it = values_.find(key);
  if (it != values_.end())
    it->second = copy_of(value);
}

}  // namespace qm::platform
