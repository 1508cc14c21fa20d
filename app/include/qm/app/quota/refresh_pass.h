// app/quota/refresh_pass.h — one refresh pass of the quota monitor: the due entries read all at
// once, each outcome recorded with the next due time of its kind, new snapshots and alert marks
// stored on the device, the notices shown, "quota-changed" before and after the readings, and
// the tray's low count. Passes never overlap (the hub's pass lock); the "quota" thread runs one
// every minute and when woken, the refresh commands run theirs on the blocking pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/quota/quota_services.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/shell/worker_loops.h"
#include "qm/core/result.h"
#include "qm/core/vault/db.h"
#include "qm/quota/credential.h"
#include "qm/quota/entry.h"

namespace qm::app {

// No list: the entries whose next reading is due. An empty list: every entry. A list of ids:
// those entries, whenever they are due.
using QuotaSelection = std::optional<std::vector<std::string>>;

// The most readings that run at the same time; the rest wait for a free reader.
inline constexpr std::size_t kMaxParallelReadings = 16;

struct QuotaFetchTask {
  std::string entry_id;
  quota::QuotaProviderKind kind;
  Result<quota::QuotaCredential, quota::QuotaError> credential;
};

struct QuotaFetchResult {
  std::string entry_id;
  Result<quota::Snapshot, quota::QuotaError> outcome;
};

// The vault's ai_subscription entries in listing order; the first store error fails the call.
core::DbResult<std::vector<quota::QuotaEntry>> quota_subscription_items(core::Vault& vault);

// Whether the entry is read by a pass with this selection at `now`.
bool quota_entry_due(const QuotaSelection& selection, std::int64_t now, const std::string& id,
                     const QuotaEntryState& state);

// A task for each due entry that has a service the monitor reads and a credential reference,
// in entry order, its credential resolved. An entry without a state is left for the next pass.
std::vector<QuotaFetchTask> quota_due_tasks(core::Vault& vault,
                                            const std::vector<quota::QuotaEntry>& entries,
                                            const QuotaSelection& selection, std::int64_t now,
                                            const QuotaStates& states);

// Runs every task's reading, at most kMaxParallelReadings at once, and answers the results in
// task order. A task whose credential failed to resolve answers that error without a request.
// A reading that throws answers a decoding error; when no reader thread can be started the
// readings run on the calling thread, so every task always has its result.
std::vector<QuotaFetchResult> quota_fetch_all(std::vector<QuotaFetchTask>& tasks,
                                              const quota::QuotaContext& context);

// The next due time after a failed reading, `failures` counting this one: expired 5 minutes;
// network and upstream 429 or 5xx back off from 2 minutes, doubling, never beyond the
// interval; every other failure waits the interval.
std::int64_t quota_next_after_failure(const quota::QuotaError& error, std::uint32_t failures,
                                      std::int64_t now, std::int64_t interval_ms);

// The interval of background readings: max(quota_poll_minutes, 5) minutes in milliseconds.
std::int64_t quota_interval_ms(std::uint32_t poll_minutes);

// One pass; blocks for its whole length, network included. Never fails.
void quota_refresh_run(QuotaServices& services, const QuotaSelection& selection, bool interactive);

// The "quota" thread: a pass every minute and on every wake.
inline constexpr shell::WorkerSpec kQuotaWorker{.thread = {"quota", "启动余量后台线程"},
                                                .first_wait = shell::kWorkerPeriod,
                                                .period = shell::kWorkerPeriod};

// The "quota" thread's pass: the due entries.
class QuotaWorkerPass final : public shell::WorkerPass {
 public:
  explicit QuotaWorkerPass(QuotaServices& services) : services_(services) {}
  std::optional<std::chrono::milliseconds> run() override {
    quota_refresh_run(services_, std::nullopt, false);
    return kQuotaWorker.period;
  }

 private:
  QuotaServices& services_;
};

}  // namespace qm::app
