// core/vault/blob_sweep.h — removing what an import cut short leaves behind: sealed blob files
// (and their temporary files) that no blob row names, and blob rows whose file item does not
// exist. Runs at unlock under the vault mutex, before any import or transfer can start.
#pragma once

#include <cstdint>

#include "qm/core/files/blob_claims.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// What a sweep removed.
struct BlobSweep {
  std::uint64_t files = 0;  // blob files and temporary blob files that no row named
  std::uint64_t rows = 0;   // rows of file items that do not exist (their files went with them)
  std::uint64_t bytes = 0;  // freed on disk by both
  friend bool operator==(const BlobSweep&, const BlobSweep&) = default;
};

// Deletes every row whose file item does not exist, then its file; then removes every file in a
// folder of the blob directory that is named as a blob (its id, or its id and a ".part" ending)
// and whose blob no row names. A blob in `claims` is left as it is: an import under way has
// written it and records it later. Files named otherwise, folders, and links are never touched;
// a file that cannot be removed is left and not counted. Works whether the vault is locked or
// not. Fails with Database, or Io when the blob directory cannot be read; what was removed
// before the failure stays removed, and no row is left naming a removed file.
DbResult<BlobSweep> vault_blobs_sweep(Vault& vault, const BlobClaims& claims);

}  // namespace qm::core
