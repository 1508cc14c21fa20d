// app/hubs/account_server.h — what the password commands need of the account server.
#pragma once

#include <optional>

#include "qm/app/command/cmd_error.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"
#include "qm/core/vault/db.h"

namespace qm::app {

class AppState;

// Implemented over the sync client; a fake in tests.
class AccountServer {
 public:
  virtual ~AccountServer() = default;

  // True when the open vault is connected to an account server (its account row names a server
  // and a device) and this device's token is stored. Takes the vault mutex only for its read;
  // blocks on the credential store. Any failure counts as not connected.
  virtual bool connected(AppState& state) = 0;

  // Replaces the account's password material on the server (old_auth_key none after a
  // recovery). Blocking: runs on the blocking pool with no lock held. Fails with not_connected
  // "本机尚未连接同步服务" when the vault is not connected (any more), network when the server
  // cannot be reached, the server's own code when it is one the views know, else sync; the
  // message is the error's text.
  virtual Result<void, CmdError> change_password(AppState& state,
                                                 const std::optional<core::Key32>& old_auth_key,
                                                 const core::Key32& new_auth_key,
                                                 const core::Bytes& wrapped_vault_key) = 0;
};

}  // namespace qm::app
