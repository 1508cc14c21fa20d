// platform/secret_store.h — the operating system's credential store: values kept by user name
// under one fixed service name, outside every file of ours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::platform {

// A failure of the credential store, with the store's own text for the user.
class SecretStoreError {
 public:
  enum class Kind : std::uint8_t {
    kPlatformFailure,  // the store answered with an error of its own
    kNoStorageAccess,  // the store exists but refused access (locked, prompt dismissed)
    kNoEntry,          // no value is kept under the user name
    kBadEncoding,      // the kept value is not in a form the store can hand out
    kInvalid,          // an attribute (service or user name) the store refuses
    kNoDefaultStore,   // no credential store is reachable in this session
  };

  SecretStoreError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind() const { return kind_; }
  // The store's text for the user; never holds a stored value.
  std::string message() const;

 private:
  Kind kind_;
  std::string detail_;
};

// One credential store holding byte values by (service name, user name). Implementations are
// safe to call from any thread and may block; never call them from the window event loop.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Keeps `value` under the user name, replacing an earlier value. On failure the earlier
  // value, if any, is left as it was.
  virtual Result<void, SecretStoreError> store(std::string_view user,
                                               std::span<const std::uint8_t> value) = 0;
  // The value kept under the user name, or none when there is no such entry.
  virtual Result<std::optional<SecretBytes>, SecretStoreError> load(std::string_view user) = 0;
  // Removes the entry. Fails with kNoEntry when there was none.
  virtual Result<void, SecretStoreError> remove(std::string_view user) = 0;
};

}  // namespace qm::platform
