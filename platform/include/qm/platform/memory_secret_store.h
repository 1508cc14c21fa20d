// platform/memory_secret_store.h — a credential store in memory, for tests: counts the calls
// that reach it and can be told to fail them.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "qm/platform/secret_store.h"

namespace qm::platform {

class MemorySecretStore final : public SecretStore {
 public:
  Result<void, SecretStoreError> store(std::string_view user,
                                       std::span<const std::uint8_t> value) override;
  Result<std::optional<SecretBytes>, SecretStoreError> load(std::string_view user) override;
  Result<void, SecretStoreError> remove(std::string_view user) override;

  // Every following call fails with this error, changing nothing, until fail_with(nullopt).
  void fail_with(std::optional<SecretStoreError> error);
  // How many calls of any kind reached the store.
  int calls() const;
  // Whether an entry is kept under the user name, without counting as a call.
  bool contains(std::string_view user) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SecretBytes, std::less<>> entries_;
  std::optional<SecretStoreError> failure_;
  int calls_ = 0;
};

}  // namespace qm::platform
