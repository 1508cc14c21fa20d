// platform/keystore.h — the program's entries in the credential store, with the process-wide
// caches that answer repeated presence tests and cached reads without asking the store again.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qm/platform/secret_store.h"

namespace qm::platform {

// The service name of every entry.
inline constexpr std::string_view kKeystoreService = "Quivermarsh";

// The four entry names; each entry belongs to one vault account (its scope).
namespace keystore_entries {
inline constexpr std::string_view kSecretKey = "secret-key";
inline constexpr std::string_view kDeviceToken = "device-token";
inline constexpr std::string_view kBiometricVaultKey = "biometric-vault-key";
inline constexpr std::string_view kAgentCacheKey = "agent-cache-key";
}  // namespace keystore_entries

// The user name of an entry: the scope (the vault's account id), "/", the entry name.
std::string keystore_user(std::string_view scope, std::string_view name);

// One per process, shared by every thread. Calls may block on the store, so they belong on
// worker threads. A failed call never changes the caches; changes another process makes to a
// cached entry are not seen.
class Keystore {
 public:
  explicit Keystore(SecretStore& store) : store_(store) {}
  Keystore(const Keystore&) = delete;
  Keystore& operator=(const Keystore&) = delete;

  // Stores the value, replacing an earlier one, and records the entry as present.
  Result<void, SecretStoreError> set(std::string_view scope, std::string_view name,
                                     std::span<const std::uint8_t> value);
  // Removes the entry; one that does not exist is success. Records the entry as absent.
  Result<void, SecretStoreError> remove(std::string_view scope, std::string_view name);
  // Reads the value from the store itself, never from the cache; none when it does not exist.
  Result<std::optional<SecretBytes>, SecretStoreError> load(std::string_view scope,
                                                            std::string_view name);
  // Cached read: the first call for an entry reads the store, later calls answer from memory.
  Result<std::optional<SecretBytes>, SecretStoreError> get(std::string_view scope,
                                                           std::string_view name);
  // Cached presence test: whether the entry was last seen holding a value.
  Result<bool, SecretStoreError> has(std::string_view scope, std::string_view name);

 private:
  void cache_update(const std::string& key, const std::optional<SecretBytes>& value);

  SecretStore& store_;
  // Each map has its own mutex; they are never held together nor while the store is called.
  std::mutex presence_mutex_;
  std::map<std::string, bool, std::less<>> presence_;
  std::mutex values_mutex_;
  std::map<std::string, std::optional<SecretBytes>, std::less<>> values_;
};

}  // namespace qm::platform
