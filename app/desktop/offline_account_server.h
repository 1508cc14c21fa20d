// app/desktop/offline_account_server.h — the account server as this program reaches it while it
// has no sync client: a vault connected elsewhere is seen as connected, and every server step is
// refused, so that no password change or account deletion happens on this device alone.
#pragma once

#include "qm/app/about/account_removal.h"
#include "qm/app/hubs/account_server.h"

namespace qm::app::desktop {

class OfflineAccountServer final : public AccountServer, public AccountRemoval {
 public:
  // Whether the vault's account row names a server and a device; a failed read counts as not.
  bool connected(AppState& state) override;
  // Refused with not_connected "本机尚未连接同步服务".
  Result<void, CmdError> change_password(AppState& state,
                                         const std::optional<core::Key32>& old_auth_key,
                                         const core::Key32& new_auth_key,
                                         const core::Bytes& wrapped_vault_key) override;
  // Refused: there is no client to reach the server with.
  Result<void, std::string> revoke_device(std::string_view account_id,
                                          const core::SyncState& connection) override;
  Result<void, DeleteRefusal> delete_account(std::string_view account_id,
                                             const core::SyncState& connection,
                                             const core::Key32& auth_key) override;
};

}  // namespace qm::app::desktop
