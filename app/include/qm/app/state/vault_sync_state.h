// app/state/vault_sync_state.h — the account row's connection to an account server, and
// whether local changes wait for upload: the reads behind the reset and account commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/vault/db.h"
#include "qm/core/vault/vault.h"

namespace qm::app {

// The sync columns of the account row of a connected vault.
struct VaultSyncState {
  std::string server_url;
  std::string email;  // empty when none was recorded
  std::string device_id;
  std::string role;  // "member" when none was recorded
  std::int64_t last_seen_revision = 0;
  std::optional<std::int64_t> last_sync_at;
  friend bool operator==(const VaultSyncState&, const VaultSyncState&) = default;
};

// None when the row is missing or its server URL or device id is NULL (not connected); the
// state otherwise. Works while locked. Fails with Database.
core::DbResult<std::optional<VaultSyncState>> vault_sync_state(core::Vault& vault);

// Whether anything made on this device has not reached the server yet: an item marked dirty,
// or a file chunk still waiting for upload. A new file whose chunks wait is held back from the
// push, so it counts too: it exists only here. Works while locked. Fails with Database.
core::DbResult<bool> vault_has_unsynced_changes(core::Vault& vault);

}  // namespace qm::app
