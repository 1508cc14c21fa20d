#include "qm/app/sync/vault_move_error.h"

namespace qm::app {

std::string VaultMoveError::text() const {
  if (kind_ == Kind::kRename)
    return from_.string() + " → " + to_.string() + "：" + system_;
  return from_.string() + "：" + system_;
}

}  // namespace qm::app
