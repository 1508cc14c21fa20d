/*
 * Plays both sides of a sync between two vaults in one process, with no server: dirty items of the
 * first vault are collected in batches, marked accepted under revisions counted here, and kept in
 * memory as the pages the second vault then applies. The push must reach its end before the pull
 * starts, since the pull takes the pages kept so far as the whole set.
 */
#include "bookkeeping_bed.h"

#include <filesystem>

#include "qm/core/sync/sync_pass.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_sync.h"
#include "sync_bench_support.h"

namespace qm::bench {

Result<std::unique_ptr<BookkeepingBed>, std::string> BookkeepingBed::make(int items) {
  std::unique_ptr<BookkeepingBed> bed(new BookkeepingBed(items));
  const std::filesystem::path a_path = bed->dir_ / "a.db";
  const std::filesystem::path b_path = bed->dir_ / "b.db";
  auto created = core::vault_create(a_path, std::nullopt, kPassword, kBenchKdf, false);
  if (!created.ok())
    return std::string("vault not created");
  bed->a_.emplace(std::move(created->vault));
  // The second device: the same account and Vault Key, its own file.
  if (!bed->a_->db().exec("PRAGMA wal_checkpoint(TRUNCATE)").ok())
    return std::string("checkpoint failed");
  // Only the main database file is copied, so the log had to be emptied into it first; the copy
  // precedes the fill, which leaves the second vault without items.
  std::filesystem::copy_file(a_path, b_path);
  auto b = core::vault_open(b_path);
  if (!b.ok() || !core::vault_unlock_with_password(*b, kPassword, created->secret_key).ok())
    return std::string("second vault not opened");
  bed->b_.emplace(std::move(*b));
  if (!fill(*bed->a_, items))
    return std::string("items not inserted");
  return bed;
}

Result<Progress, std::string> BookkeepingBed::push_batch() {
  return timed_step(times_.push_s, times_.push_cpu_s, [&]() -> Result<Progress, std::string> {
    auto batch = core::vault_collect_dirty(*a_, core::sync::kPushBatch);
    if (!batch.ok())
      return std::string("collect failed");
    if (batch->empty()) {
      if (!checkpoint_log(*a_))
        return std::string("checkpoint failed");
      return Progress::kDone;
    }
    std::vector<core::PushResult> results;
    for (core::SyncItem& item : *batch) {
      // Numbering runs on across batches: three items get 1, 2 and 3, and the next batch starts at
      // 4.
      item.revision = ++revision_;
      results.push_back(core::PushAccepted{item.id, item.revision});
    }
    if (!core::vault_apply_push_result(*a_, *batch, results).ok())
      return std::string("push results failed");
    // Moved only now, because recording the results still reads the batch.
    pages_.push_back(std::move(*batch));
    return Progress::kMore;
  });
}

Result<Progress, std::string> BookkeepingBed::pull_page() {
  if (next_page_ == pages_.size()) {
    auto ended = timed_step(times_.pull_s, times_.pull_cpu_s, [&] { return checkpoint_log(*b_); });
    if (!ended)
      return std::string("checkpoint failed");
    if (index_size(*b_) != static_cast<std::size_t>(items_))
      return std::string("items missing on the second vault");
    return Progress::kDone;
  }
  const std::vector<core::SyncItem>& page = pages_[next_page_++];
  const double before = times_.pull_s;
  // The last item holds the page's highest revision, and back() is valid because empty batches are
  // never kept.
  auto applied = timed_step(times_.pull_s, times_.pull_cpu_s, [&] {
    return core::vault_apply_pulled(*b_, page, page.back().revision);
  });
  if (!applied.ok())
    return std::string("pull failed");
  // The total grows with each page, so from 2.50 s to 2.53 s gives 30 ms.
  times_.page_ms.push_back((times_.pull_s - before) * 1000);
  return Progress::kMore;
}

Result<BookkeepingTimes, std::string> BookkeepingBed::push_then_pull() {
  QM_TRY(run_to_end([&] { return push_batch(); }));
  QM_TRY(run_to_end([&] { return pull_page(); }));
  return times_;
}

}  // namespace qm::bench
