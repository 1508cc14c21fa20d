// platform/secret_service_store.h — the credential store of the desktop session: the Secret
// Service (GNOME Keyring, KWallet) over D-Bus, through libsecret.
#pragma once

#include <string>

#include "qm/platform/secret_store.h"

namespace qm::platform {

// Keeps each value as one Secret Service item with the attributes service = the service name and
// user = the user name, in the default collection. A session without a reachable Secret Service
// answers kNoDefaultStore on every call; each call tries to reach it again, and nothing ever
// falls back to a file.
class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(std::string service) : service_(std::move(service)) {}

  Result<void, SecretStoreError> store(std::string_view user,
                                       std::span<const std::uint8_t> value) override;
  Result<std::optional<SecretBytes>, SecretStoreError> load(std::string_view user) override;
  Result<void, SecretStoreError> remove(std::string_view user) override;

 private:
  std::string service_;
};

}  // namespace qm::platform
