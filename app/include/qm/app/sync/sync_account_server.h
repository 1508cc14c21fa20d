// app/sync/sync_account_server.h — the account server of the password commands, reached
// with the sync client: the server and device recorded in the vault, the device token kept in
// the credential store.
#pragma once

#include "qm/app/hubs/account_server.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/sync/sync_error.h"
#include "qm/platform/keystore.h"

namespace qm::app {

// The command error of a failed account-server call: network when the server cannot be
// reached; the server's own code when it is one of locked, network, conflict, disabled,
// forbidden, unauthorized, invite_invalid, account_mismatch, invalid_credentials; else sync.
// The message is the error's display text.
CmdError sync_command_error(const core::sync::SyncError& error);

class SyncAccountServer final : public AccountServer {
 public:
  // The keystore must outlive this object.
  explicit SyncAccountServer(platform::Keystore& keystore,
                             core::sync::SyncClientOptions options = {})
      : keystore_(keystore), options_(options) {}

  bool connected(AppState& state) override;
  Result<void, CmdError> change_password(AppState& state,
                                         const std::optional<core::Key32>& old_auth_key,
                                         const core::Key32& new_auth_key,
                                         const core::Bytes& wrapped_vault_key) override;

 private:
  platform::Keystore& keystore_;
  core::sync::SyncClientOptions options_;
};

}  // namespace qm::app
