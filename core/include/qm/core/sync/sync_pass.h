// core/sync/sync_pass.h — one sync pass between the local vault and the account server: push
// what waits in batches, pull newer items page by page with rollback detection, push once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qm/core/sync/remote_records.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/sync/sync_error.h"

namespace qm::core::sync {

// The largest push batch; also the pull page size asked for.
inline constexpr std::size_t kPushBatch = 500;
// Batches pushed before the pull; exactly one more follows it.
inline constexpr int kPushBatchesBeforePull = 3;

struct SyncReport {
  std::uint64_t pulled = 0;     // server items received, skipped ones included
  std::uint64_t conflicts = 0;  // conflicting changes met by the first pushes and the pull
  // The final push applied server copies: the local items changed although `conflicts` does
  // not count them, so the views must be told.
  bool final_push_changed_items = false;
  // The pass stopped at its push limit: its last batch was full, took effect, and items still
  // wait for push. A large vault's first sync takes several passes, one after the other.
  bool more_to_push = false;
};

// The vault's tallies, under the names the pass has always used.
using core::PullApplied;
using core::PushApplied;

// What the pass needs of the local vault, one database step per call. The vault-backed
// implementation takes the vault mutex for each call and releases it before returning, so the
// mutex is never held across a request. Every call fails with Vault(NotCreated) when no vault is
// open and with the vault's own error otherwise.
class SyncBookkeeping {
 public:
  virtual ~SyncBookkeeping() = default;

  // At most `limit` items waiting for push, oldest change first; each item's revision is the base
  // revision it is pushed with.
  virtual SyncResult<std::vector<SyncItem>> collect_dirty(std::size_t limit) = 0;
  // Whether any item waits for push.
  virtual SyncResult<bool> has_dirty() = 0;
  // Records the server's answers to a pushed batch: accepted items take their revision and stay
  // dirty only when changed since they were collected; server copies are applied like pulled
  // items; items without an answer stay dirty.
  virtual SyncResult<PushApplied> apply_push_results(std::span<const SyncItem> batch,
                                                     std::span<const PushResult> results) = 0;
  // The highest server revision this device has seen.
  virtual SyncResult<std::int64_t> last_seen_revision() = 0;
  // Applies one page in order, then raises the last seen revision to `revision` (never lowers it)
  // and records the time of the sync.
  virtual SyncResult<PullApplied> apply_pulled(std::span<const SyncItem> items,
                                               std::int64_t revision) = 0;
  // Records the end of a sync pass.
  virtual SyncResult<void> save_last_sync_at() = 0;
};

// Runs one pass: up to three push batches, pull pages from the last seen revision, one more push
// batch, then the time of the sync; whatever still waits is left for the next pass. Stops at the
// first failure, keeping what earlier steps stored. A server that reports a revision below the one
// this device has seen, on a pull or in a push answer, ends the pass with Rollback before anything
// of that answer is applied; a page that promises more without moving past the requested revision
// ends it with a Server error of code "sync".
SyncResult<SyncReport> run_sync(const SyncClient& client, SyncBookkeeping& vault);

}  // namespace qm::core::sync
