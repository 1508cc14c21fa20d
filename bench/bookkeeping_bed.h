// bench/bookkeeping_bed.h — the vault side of a sync on its own: two vaults of one account, the
// first filled with items waiting for their first push, and the push and pull of all of them
// through the vault's bookkeeping, a batch or a page per step, each step timed on the wall clock
// and on this thread's processor clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/sync/remote_records.h"
#include "qm/core/vault/vault.h"
#include "qm/testing/temp_dir.h"
#include "stepped_phase.h"

namespace qm::bench {

// What the push and the pull took so far.
struct BookkeepingTimes : PhaseTimes {
  // The time of applying each pulled page, in milliseconds.
  std::vector<double> page_ms;
};

class BookkeepingBed {
 public:
  // A vault of `items` API keys and a second device's copy of the same account, still empty;
  // fails with the text of the step that failed.
  static Result<std::unique_ptr<BookkeepingBed>, std::string> make(int items);

  // The push's next step: collects the next batch of dirty items (at most the push's batch) and
  // records it as accepted, keeping it as a page for the pull; the step that finds no dirty item
  // left copies the first vault's log into its file and ends the push. Fails with the text of
  // the step that failed.
  Result<Progress, std::string> push_batch();

  // The pull's next step: applies the next of the pushed batches to the second vault as a pulled
  // page; the step after the last copies the second vault's log into its file, checks that the
  // second vault lists every item and ends the pull. Fails with the text of the step that failed.
  Result<Progress, std::string> pull_page();

  // Runs the push to its end, then the pull; once.
  Result<BookkeepingTimes, std::string> push_then_pull();

  const BookkeepingTimes& times() const { return times_; }

 private:
  explicit BookkeepingBed(int items) : items_(items) {}

  int items_;
  test::TempDir dir_;
  std::optional<core::Vault> a_;
  std::optional<core::Vault> b_;
  std::vector<std::vector<core::SyncItem>> pages_;
  std::int64_t revision_ = 0;
  std::size_t next_page_ = 0;
  BookkeepingTimes times_;
};

}  // namespace qm::bench
