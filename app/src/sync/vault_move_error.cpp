/*
 * Formats a move failure as its path or paths followed by the system's error text.
 */
#include "qm/app/sync/vault_move_error.h"

#include <cstring>

namespace qm::app {

std::string VaultMoveError::text() const {
  if (kind_ == Kind::kRename)
    return from_.string() + " → " + to_.string() + "：" + std::strerror(errno_);
  return from_.string() + "：" + std::strerror(errno_);
}

}  // namespace qm::app
