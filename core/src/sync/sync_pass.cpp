#include "qm/core/sync/sync_pass.h"

#include "qm/core/sync/api.h"

#include <algorithm>
#include <variant>

namespace qm::core::sync {

namespace {

SyncError no_progress() {
  return SyncError::server(0, "sync", "服务器返回的同步分页没有进展，已停止同步");
}

struct BatchOutcome {
  PushApplied applied;
  bool server_copies = false;  // conflict answers were applied like pulled items
  bool full = false;           // the batch held as many items as a batch may
};

// Pushes one batch and records the answers. Returns none when nothing waited.
SyncResult<std::optional<BatchOutcome>> push_batch(const SyncClient& client,
                                                   SyncBookkeeping& vault) {
  QM_TRY_ASSIGN(const std::vector<SyncItem> batch, vault.collect_dirty(kPushBatch));
  if (batch.empty())
    return std::optional<BatchOutcome>();
  QM_TRY_ASSIGN(const PushResponse answer, api_push(client, batch));
  // A server that went back behind what this device has seen must not have its revisions
  // recorded in the local rows.
  QM_TRY_ASSIGN(const std::int64_t seen, vault.last_seen_revision());
  if (answer.current_revision < seen)
    return SyncError::rollback();
  QM_TRY_ASSIGN(const PushApplied applied, vault.apply_push_results(batch, answer.results));
  const bool copies =
      std::any_of(answer.results.begin(), answer.results.end(),
                  [](const PushResult& r) { return std::holds_alternative<PushConflict>(r); });
  return std::optional<BatchOutcome>(BatchOutcome{applied, copies, batch.size() == kPushBatch});
}

}  // namespace

SyncResult<SyncReport> run_sync(const SyncClient& client, SyncBookkeeping& vault) {
  SyncReport report;
  for (int batch = 0; batch < kPushBatchesBeforePull; ++batch) {
    QM_TRY_ASSIGN(const std::optional<BatchOutcome> outcome, push_batch(client, vault));
    if (!outcome)
      break;
    report.conflicts += outcome->applied.conflicts;
  }

  for (;;) {
    QM_TRY_ASSIGN(const std::int64_t since, vault.last_seen_revision());
    QM_TRY_ASSIGN(const PullResponse page, api_pull(client, since));
    if (page.current_revision < since)
      return SyncError::rollback();
    std::int64_t record = page.current_revision;
    if (page.has_more) {
      record = page.items.empty() ? since : page.items.back().revision;
      // A page that promises more but does not move past since would be asked for again and
      // again.
      if (record <= since)
        return no_progress();
    }
    QM_TRY_ASSIGN(const PullApplied applied, vault.apply_pulled(page.items, record));
    report.pulled += applied.items;
    report.conflicts += applied.conflicts;
    if (!page.has_more)
      break;
  }

  QM_TRY_ASSIGN(const bool dirty, vault.has_dirty());
  if (dirty) {
    QM_TRY_ASSIGN(const std::optional<BatchOutcome> outcome, push_batch(client, vault));
    if (outcome && outcome->server_copies)
      report.final_push_changed_items = true;
    // Only a batch the server accepted items of counts: one that took none would only be sent
    // again and again.
    if (outcome && outcome->full && outcome->applied.accepted > 0) {
      QM_TRY_ASSIGN(report.more_to_push, vault.has_dirty());
    }
  }
  QM_TRY(vault.save_last_sync_at());
  return report;
}

}  // namespace qm::core::sync
