/*
 * Answers account questions from the local vault alone: connected() looks up the stored sync
 * state, while the three server operations leave their arguments unread and return a failure at
 * once, so a caller has nothing to undo after a refusal.
 */
#include "offline_account_server.h"

#include "qm/app/state/app_state.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app::desktop {

namespace {
constexpr std::string_view kNoClient = "本机尚未连接同步服务";
}  // namespace

bool OfflineAccountServer::connected(AppState& state) {
  auto sync = state.with_vault([](core::Vault& vault) { return core::vault_sync_state(vault); });
  // The two checks differ: ok() is false when the read failed, has_value() is false when it
  // succeeded but found no sync state. The order matters, as value() needs an ok result.
  return sync.ok() && sync.value().has_value();
}

Result<void, CmdError> OfflineAccountServer::change_password(AppState&,
                                                             const std::optional<core::Key32>&,
                                                             const core::Key32&,
                                                             const core::Bytes&) {
  return fail(CmdError{ErrorCode::kNotConnected, std::string(kNoClient)});
}

Result<void, std::string> OfflineAccountServer::revoke_device(std::string_view,
                                                              const core::SyncState&) {
  return fail(std::string(kNoClient));
}

Result<void, DeleteRefusal> OfflineAccountServer::delete_account(std::string_view,
                                                                 const core::SyncState&,
                                                                 const core::Key32&) {
  return fail(DeleteRefusal{true, {}});
}

}  // namespace qm::app::desktop
