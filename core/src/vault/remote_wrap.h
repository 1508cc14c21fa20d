// core/src/vault/remote_wrap.h — the wrap of the Vault Key that another device left after a
// password change, as the account row holds it: read by the unlock, compared before it is kept.
#pragma once

#include <optional>

#include "qm/core/vault/db.h"

namespace qm::core {

// None without a wrap (or without a row).
DbResult<std::optional<Bytes>> read_remote_wrap(Db& db);

}  // namespace qm::core
