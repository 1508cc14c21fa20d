/*
 * Runs one refresh pass over the quota entries: pick those that are due, read their usage in
 * parallel, then record and store the outcome. quota_refresh_run drives the order, and the hub's
 * pass lock keeps passes from overlapping. The vault is used before and after the readings but not
 * during them, so slow requests do not hold it. Results are therefore matched to states by entry
 * id again afterwards, since the vault may have been locked meanwhile.
 */
#include "qm/app/quota/refresh_pass.h"

#include <algorithm>
#include <exception>

#include "qm/app/events/events.h"
#include "qm/app/quota/credential_resolve.h"
#include "qm/app/quota/low_rule.h"
#include "qm/app/quota/quota_notices.h"
#include "qm/core/util/fan_out.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/quota/dispatch.h"
#include "qm/quota/records_json.h"

namespace qm::app {
namespace {

using quota::QuotaEntry;
using quota::QuotaError;
using quota::Snapshot;

// Must stay equal to the key used in quota_hub.cpp, because sync loads what store_results writes
// under it.
constexpr std::string_view kSnapshotValueKey = "quota_snapshot";
constexpr std::int64_t kExpiredRetryMs = 300'000;
constexpr std::int64_t kBackoffBaseMs = 60'000;
// Bounds the shift: 60'000 << 10 is 61'440'000 ms, about 17 hours, before the poll interval caps
// it.
constexpr std::uint32_t kBackoffMaxShift = 10;

// Turns every outcome into a Result, including a credential that could not be resolved earlier, so
// no exception leaves a parallel reading.
Result<Snapshot, QuotaError> fetch_one(const QuotaFetchTask& task,
                                       const quota::QuotaContext& context) {
  if (!task.credential.ok())
    return fail(task.credential.error());
  try {
    return quota::quota_fetch_usage(task.kind, task.credential.value(), context);
  } catch (...) {
    // A fault in a reader ends this reading only; what it was in the middle of is not shown.
    return fail(QuotaError::decoding("读取用量时出错"));
  }
}

// Expired credentials and network failures are kept out of the log; they still reach the state as
// last_error.
bool failure_logged(const QuotaError& error) {
  return error.kind() != QuotaError::Kind::kExpired && error.kind() != QuotaError::Kind::kNetwork;
}

// The pointer refers into entries and is valid only while that vector is unchanged; null means no
// such id.
const QuotaEntry* entry_by_id(const std::vector<QuotaEntry>& entries, std::string_view id) {
  const auto it =
      std::find_if(entries.begin(), entries.end(), [&](const QuotaEntry& e) { return e.id == id; });
  return it == entries.end() ? nullptr : &*it;
}

bool pass_vault_unlocked(AppState& state) {
  return state.with_vault_slot([](std::optional<core::Vault>& v) { return v && v->is_unlocked(); });
}

// Step of a pass: each result into its entry's state; the snapshots to store are collected.
void record_results(QuotaServices& s, std::vector<QuotaFetchResult>& results,
                    const std::vector<QuotaEntry>& entries, std::int64_t now2,
                    std::int64_t interval,
                    std::vector<std::pair<std::string, Snapshot>>& to_store) {
  s.hub.with_states([&](QuotaStates& states) {
    for (auto& result : results) {
      const auto it = states.find(result.entry_id);
      if (it == states.end())
        continue;  // forgotten while reading: the vault was locked or the hub reset
      QuotaEntryState& state = it->second;
      state.checking = false;
      state.checked_at = now2;
      if (result.outcome.ok()) {
        state.failures = 0;
        state.last_error.reset();
        state.next_at = now2 + interval;
        // Only a success replaces the snapshot. After a failure the last good figures remain.
        state.snapshot = result.outcome.value();
        to_store.emplace_back(result.entry_id, result.outcome.value());
      } else {
        const QuotaError& error = result.outcome.error();
        // Stops at the maximum, since wrapping to 0 would start the backoff over.
        if (state.failures < UINT32_MAX)
          ++state.failures;
        // The count is raised first, so the first failure already waits with a shift of 1.
        state.next_at = quota_next_after_failure(error, state.failures, now2, interval);
        if (failure_logged(error))
          s.log.info(kTargetQuota, "余量：" + result.entry_id + " 查询失败（" +
                                       std::string(quota::quota_error_kind_name(error.kind())) +
                                       "）：" + error.text());
        state.last_error = error;
      }
      // Runs after failures too, judging the kept snapshot against the entry as read in this pass.
      if (const QuotaEntry* entry = entry_by_id(entries, result.entry_id))
        state.low = quota_entry_is_low(state.snapshot, *entry);
    }
  });
}

// Step of a pass: the new snapshots and their alert marks onto the device. The first store
// error ends it; what was written stays.
std::vector<QuotaNotice> store_results(
    QuotaServices& s, const std::vector<std::pair<std::string, Snapshot>>& to_store,
    const std::vector<QuotaEntry>& entries, std::int64_t now2) {
  std::vector<QuotaNotice> notices;
  if (to_store.empty())
    return notices;
  auto stored = s.state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    for (const auto& [id, snapshot] : to_store) {
      QM_TRY(core::device_local_set(vault, id, kSnapshotValueKey,
                                    quota::quota_snapshot_json(snapshot)));
      if (const QuotaEntry* entry = entry_by_id(entries, id))
        QM_TRY(quota_alert_marks_update(vault, *entry, snapshot, notices, now2));
    }
    return {};
  });
  // A store that ends with kNotInitialized is not warned about. In either case the notices
  // collected so far are returned.
  if (!stored.ok() && stored.error().code != ErrorCode::kNotInitialized)
    s.log.warn(kTargetQuota, "余量：保存查询结果失败：" + stored.error().message);
  return notices;
}

}  // namespace

// One unreadable item fails the whole list. A partial list would make sync drop the states of the
// entries left out.
core::DbResult<std::vector<QuotaEntry>> quota_subscription_items(core::Vault& vault) {
  QM_TRY_ASSIGN(const auto summaries,
                core::vault_list_summaries(vault, core::ItemType::kAiSubscription));
  std::vector<QuotaEntry> entries;
  entries.reserve(summaries.size());
  for (const auto& summary : summaries) {
    QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, summary.id));
    entries.push_back(quota::quota_entry_from_item(item.id, item.body));
  }
  return entries;
}

// No selection means a timed pass that respects next_at. An empty selection means every entry and
// a filled one just the listed ids, both regardless of next_at.
bool quota_entry_due(const QuotaSelection& selection, std::int64_t now, const std::string& id,
                     const QuotaEntryState& state) {
  if (!selection)
    return now >= state.next_at;
  if (selection->empty())
    return true;
  return std::find(selection->begin(), selection->end(), id) != selection->end();
}

std::vector<QuotaFetchTask> quota_due_tasks(core::Vault& vault,
                                            const std::vector<QuotaEntry>& entries,
                                            const QuotaSelection& selection, std::int64_t now,
                                            const QuotaStates& states) {
  std::vector<QuotaFetchTask> tasks;
  for (const auto& entry : entries) {
    // Without a known kind or a credential reference there is nothing to ask, so the entry is
    // skipped even when selected by id.
    if (!entry.kind || !entry.credential_ref)
      continue;
    const auto state = states.find(entry.id);
    if (state == states.end() || !quota_entry_due(selection, now, entry.id, state->second))
      continue;
    // The credential is resolved now, while the vault is at hand. A failure travels in the task
    // and becomes that entry's result in fetch_one.
    tasks.push_back({entry.id, *entry.kind, quota_credential_resolve(vault, entry, *entry.kind)});
  }
  return tasks;
}

std::vector<QuotaFetchResult> quota_fetch_all(std::vector<QuotaFetchTask>& tasks,
                                              const quota::QuotaContext& context) {
  std::vector<QuotaFetchResult> results;
  results.reserve(tasks.size());
  // Both callbacks get the task's index, which ties each outcome to its entry id even though
  // readings run side by side.
  fan_out(
      tasks.size(), kMaxParallelReadings, TakeOrder::kListOrder,
      [&](std::size_t i) { return fetch_one(tasks[i], context); },
      [&](std::size_t i, Result<Snapshot, QuotaError> outcome) {
        results.push_back({tasks[i].entry_id, std::move(outcome)});
        return true;
      });
  return results;
}

// Network errors, 429 and 5xx wait 60 s doubled per failure, capped at the poll interval. With a
// 30-minute interval, failures 1 to 4 wait 2, 4, 8 and 16 minutes, and from the fifth on 30. An
// expired credential waits a fixed 5 minutes, and other errors a full interval.
std::int64_t quota_next_after_failure(const QuotaError& error, std::uint32_t failures,
                                      std::int64_t now, std::int64_t interval_ms) {
  const std::int64_t backoff = kBackoffBaseMs << std::min(failures, kBackoffMaxShift);
  switch (error.kind()) {
    case QuotaError::Kind::kExpired:
      return now + kExpiredRetryMs;
    case QuotaError::Kind::kNetwork:
      return now + std::min(interval_ms, backoff);
    case QuotaError::Kind::kUpstream:
      if (error.status() == 429 || error.status() >= 500)
        return now + std::min(interval_ms, backoff);
      return now + interval_ms;
    default:
      return now + interval_ms;
  }
}

// Settings below 5 minutes are raised to 5, so 2 gives 300'000 ms. The cast comes before the
// multiplication, which keeps large settings from overflowing 32 bits.
std::int64_t quota_interval_ms(std::uint32_t poll_minutes) {
  return static_cast<std::int64_t>(std::max<std::uint32_t>(poll_minutes, 5)) * 60'000;
}

void quota_refresh_run(QuotaServices& s, const QuotaSelection& selection, bool /*interactive*/) {
  // Held to the end of the pass, readings included, so a second caller waits and then judges
  // next_at by the updated states.
  std::lock_guard pass(s.hub.pass_lock());
  if (!pass_vault_unlocked(s.state))
    return;
  const std::int64_t now = s.clock.wall_ms();
  const std::int64_t interval = quota_interval_ms(
      s.state.read_settings([](const Settings& x) { return x.quota_poll_minutes; }));

  std::vector<QuotaEntry> entries;
  std::vector<QuotaFetchTask> tasks;
  auto read = s.state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    QM_TRY_ASSIGN(entries, quota_subscription_items(vault));
    // Must come before quota_due_tasks, which skips entries without a state. States are reached
    // from inside vault access here; keep that nesting order elsewhere.
    s.hub.sync(vault, entries);
    tasks = s.hub.with_states([&](QuotaStates& states) {
      return quota_due_tasks(vault, entries, selection, now, states);
    });
    return {};
  });
  if (!read.ok())
    return;
  // With nothing to read, renewals and the tray still need attention, as dates and entries change
  // without a reading.
  if (tasks.empty()) {
    quota_renew_remind(s, entries);
    s.hub.tray_sync();
    return;
  }

  // Set before the first event so that listeners see the entries as being checked; record_results
  // clears it.
  s.hub.with_states([&](QuotaStates& states) {
    for (const auto& task : tasks) {
      if (auto it = states.find(task.entry_id); it != states.end())
        it->second.checking = true;
    }
  });
  emit_change(s.events, ChangeEvent::kQuotaChanged);

  std::vector<QuotaFetchResult> results = quota_fetch_all(tasks, s.reading_context());
  // Read again because the readings take time; the next interval counts from their end, not their
  // start.
  const std::int64_t now2 = s.clock.wall_ms();
  std::vector<std::pair<std::string, Snapshot>> to_store;
  record_results(s, results, entries, now2, interval, to_store);

  const bool notify = s.state.read_settings([](const Settings& x) { return x.quota_notify; });
  // Runs whether or not notices are wanted, so alert marks stay current. A window that turned low
  // while notices were off is not announced when they are turned on.
  const std::vector<QuotaNotice> notices = store_results(s, to_store, entries, now2);
  if (notify) {
    for (const auto& notice : notices)
      quota_send_notification(s, notice);
  }
  quota_renew_remind(s, entries);
  emit_change(s.events, ChangeEvent::kQuotaChanged);
  s.hub.tray_sync();
}

}  // namespace qm::app
