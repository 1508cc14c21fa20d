// app/state/unlock_sweep.h — the blob sweep every unlock makes (core::vault_blobs_sweep): in the
// same hold of the vault mutex as the unlock itself, so that no import and no transfer can start
// before it, and logged once the mutex is released.
#pragma once

#include <optional>

#include "qm/app/hubs/command_log.h"
#include "qm/core/files/blob_claims.h"
#include "qm/core/vault/blob_sweep.h"
#include "qm/core/vault/vault.h"

namespace qm::app {

class UnlockSweep {
 public:
  // `claims` are the blobs of the imports under way (AppState::blob_claims).
  explicit UnlockSweep(const core::BlobClaims& claims) : claims_(claims) {}

  // Called inside the unlock's vault closure with the unlock's outcome, which it gives back:
  // when the unlock succeeded, the vault's blobs are swept. A failed sweep fails no unlock.
  core::DbResult<void> after(core::Vault& vault, core::DbResult<void> unlocked);

  // One line: what the sweep removed and the space freed, or why it failed. Nothing when it did
  // not run or found nothing to remove.
  void log(CommandLog& log) const;

 private:
  const core::BlobClaims& claims_;
  std::optional<core::DbResult<core::BlobSweep>> swept_;
};

}  // namespace qm::app
