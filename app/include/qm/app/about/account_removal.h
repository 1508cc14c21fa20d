// app/about/account_removal.h — the account-server steps of the destructive about commands,
// behind an interface that the sync subsystem implements over its client (faked in tests).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qm/app/command/cmd_error.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"
#include "qm/core/sync/sync_error.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {

// Why this device was not revoked: no stored login (device token) to reach the server with, or
// the sync client's error (the server's refusal or the network's failure).
class RevokeError {
 public:
  enum class Kind {
    kNoLogin,  // "本机找不到同步登录凭据"
    kServer,   // the sync error's message
  };

  static RevokeError no_login() { return RevokeError(Kind::kNoLogin, std::nullopt); }
  static RevokeError server(core::sync::SyncError error) {
    return RevokeError(Kind::kServer, std::move(error));
  }

  Kind kind() const { return kind_; }
  std::string text() const {
    return kind_ == Kind::kNoLogin ? "本机找不到同步登录凭据" : sync_->message();
  }

 private:
  RevokeError(Kind kind, std::optional<core::sync::SyncError> error)
      : kind_(kind), sync_(std::move(error)) {}

  Kind kind_;
  std::optional<core::sync::SyncError> sync_;  // kServer
};

// Why the server did not delete the account.
struct DeleteRefusal {
  // No stored login (device token) to reach the server with.
  bool no_client = false;
  // Otherwise the server's answer, converted for account deletion.
  CmdError error{ErrorCode::kSync, {}};
};

class AccountRemoval {
 public:
  virtual ~AccountRemoval() = default;
  // Revokes this device on the connection's server with the stored login; never logs the token.
  virtual Result<void, RevokeError> revoke_device(std::string_view account_id,
                                                  const core::SyncState& connection) = 0;
  // Deletes the account on the connection's server with the authentication key of the master
  // password. Nothing local is changed here.
  virtual Result<void, DeleteRefusal> delete_account(std::string_view account_id,
                                                     const core::SyncState& connection,
                                                     const core::Key32& auth_key) = 0;
};

}  // namespace qm::app
