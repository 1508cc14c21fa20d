// app/about/sync_account_removal.h — the account-server steps of the destructive about commands
// over the sync client: the server and device of the vault's connection, this device's token
// from the credential store.
#pragma once

#include "qm/app/about/account_removal.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/sync/sync_error.h"
#include "qm/platform/keystore.h"

namespace qm::app {

// The command error of a failed account deletion on the server, each message saying that this
// device's data was left alone: network, unsupported (HTTP 404: a server without the
// deletion), locked and last_admin (the server's message), disabled, unauthorized and
// invalid_credentials with their fixed texts, else sync "注销失败：<error>。本机数据没有动".
CmdError delete_account_error(const core::sync::SyncError& error);

class SyncAccountRemoval final : public AccountRemoval {
 public:
  // The keystore must outlive this object.
  explicit SyncAccountRemoval(platform::Keystore& keystore,
                              core::sync::SyncClientOptions options = {})
      : keystore_(keystore), options_(options) {}

  // DELETE of this device (the connection's device id) with the stored device token. Fails with
  // the error's display text; a missing or unreadable token is "本机找不到同步登录凭据".
  Result<void, RevokeError> revoke_device(std::string_view account_id,
                                          const core::SyncState& connection) override;
  // The account deletion with the authentication key; no_client when no device token is
  // stored, else the server's refusal through delete_account_error.
  Result<void, DeleteRefusal> delete_account(std::string_view account_id,
                                             const core::SyncState& connection,
                                             const core::Key32& auth_key) override;

 private:
  // The client of the connection's server carrying this device's token, or none without a
  // stored token; a client that cannot be built is a sync error.
  Result<std::optional<core::sync::SyncClient>, core::sync::SyncError> client_for(
      std::string_view account_id, const core::SyncState& connection);

  platform::Keystore& keystore_;
  core::sync::SyncClientOptions options_;
};

}  // namespace qm::app
