// core/vault/file_cache.h — the local cache of file content: its byte totals from the blob rows
// and the eviction of whole files, least recently used first. Runs under the caller's vault
// mutex; every statement commits on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/vault/vault.h"

namespace qm::core {

// Sums of the blob files' sizes: content chunks on this machine (held against the limit), rows
// not yet uploaded, and cached thumbnails and previews.
struct BlobUsage {
  std::uint64_t cached = 0;
  std::uint64_t pending = 0;
  std::uint64_t derived = 0;
  friend bool operator==(const BlobUsage&, const BlobUsage&) = default;
};

// Works while locked: it reads the blob rows only. Fails with Database.
DbResult<BlobUsage> blob_usage(Vault& vault);

// Evicts files whole, least recently used first (by the latest access of their cached content
// chunks), until the cached total is at most `limit`; gives the bytes evicted. Nothing at all
// without an account server, since this machine may hold the only copy. Never evicted: rows
// waiting for upload and every file that still has one, thumbnails and previews, the files in
// `spared`, and files kept offline (their per-device mark; reading it needs the unlocked vault,
// else Locked). A blob file that cannot be removed is left; its row is gone.
DbResult<std::uint64_t> blob_cache_evict(Vault& vault, std::uint64_t limit,
                                         const std::vector<std::string>& spared);

}  // namespace qm::core
