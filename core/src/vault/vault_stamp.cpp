// core/src/vault/vault_stamp.cpp — the unlock serial and the change counters of the connection.
#include "qm/core/vault/vault_stamp.h"

#include <atomic>

namespace qm::core {

DbResult<VaultStamp> vault_stamp(Vault& vault) {
  if (!vault.is_unlocked())
    return VaultError::Kind::kLocked;
  QM_TRY_ASSIGN(const std::int64_t others, vault.db().data_version());
  return VaultStamp{vault.unlocked()->serial, vault.db().total_changes(), others};
}

std::uint64_t next_unlock_serial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace qm::core
