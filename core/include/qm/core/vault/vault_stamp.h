// core/vault/vault_stamp.h — a mark of what an unlocked vault holds, for those who keep what
// they derived from it (the SSH agent's parsed keys) and must notice when it may be out of date.
#pragma once

#include <cstdint>

#include "qm/core/vault/vault.h"

namespace qm::core {

// Equal stamps of one vault mean: the same unlock (no lock in between), no row written through
// its connection and no change committed by any other connection to the file. Any write, even
// one rolled back or of an unrelated table, gives another stamp; it may say "changed" in vain,
// never "unchanged" in vain.
struct VaultStamp {
  std::uint64_t unlock = 0;
  std::int64_t own_changes = 0;
  std::int64_t others_commits = 0;
  friend bool operator==(const VaultStamp&, const VaultStamp&) = default;
};

// The vault's stamp now. Locked while locked; Database when SQLite cannot say.
DbResult<VaultStamp> vault_stamp(Vault& vault);

// A new unlock serial, never 0 and never given out before in this process.
std::uint64_t next_unlock_serial();

}  // namespace qm::core
