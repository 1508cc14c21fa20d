/*
 * Keeps one in-memory state per quota entry and tells the tray when the number of low entries
 * changes. A refresh pass calls sync with the current entries, which creates, reloads or drops
 * states; the pass then updates them and ends with tray_sync. The states and the last count shown
 * to the tray have separate mutexes, and no method here holds both at once.
 */
#include "qm/app/quota/quota_hub.h"

#include <algorithm>
#include <unordered_set>

#include "qm/app/quota/low_rule.h"
#include "qm/core/vault/item_store.h"
#include "qm/quota/records_json.h"

namespace qm::app {
namespace {

constexpr std::string_view kSnapshotKey = "quota_snapshot";

// The entry's stored snapshot; a missing value, a failed read or text that does not parse give
// none, and the next successful reading replaces it.
std::optional<quota::Snapshot> stored_snapshot(core::Vault& vault, const std::string& id) {
  auto value = core::device_local_get(vault, id, kSnapshotKey);
  if (!value.ok() || !value.value())
    return std::nullopt;
  auto snapshot = quota::quota_snapshot_read(value.value()->view());
  if (!snapshot.ok())
    return std::nullopt;
  return std::move(snapshot).value();
}

}  // namespace

// Joins provider and reference, so provider "p" with reference "r" gives "p|r", and without a
// reference "p|". sync compares these strings to notice a changed credential.
std::string quota_credential_key(const quota::QuotaEntry& entry) {
  return entry.provider + "|" + entry.credential_ref.value_or("");
}

QuotaHub::QuotaHub(std::function<void()> refresh_tray) : refresh_tray_(std::move(refresh_tray)) {}

void QuotaHub::wake() {
  waker_.wake();
}

// Later results for the dropped entries find no state and are discarded; the next sync builds the
// states again from the vault.
void QuotaHub::reset() {
  std::lock_guard lock(states_mutex_);
  states_.clear();
}

std::uint64_t QuotaHub::low_count() {
  std::lock_guard lock(states_mutex_);
  return static_cast<std::uint64_t>(std::count_if(
      states_.begin(), states_.end(), [](const auto& entry) { return entry.second.low; }));
}

void QuotaHub::tray_sync() {
  const std::uint64_t n = low_count();
  std::optional<std::uint64_t> previous;
  {
    std::lock_guard lock(tray_mutex_);
    previous = tray_low_;
    tray_low_ = n;
  }
  // previous is empty on the first call, so that call refreshes even for a count of 0. The
  // callback runs after both locks are released, so it may call low_count without deadlocking.
  if (previous != n && refresh_tray_)
    refresh_tray_();
}

void QuotaHub::sync(core::Vault& vault, const std::vector<quota::QuotaEntry>& entries) {
  std::lock_guard lock(states_mutex_);
  // The views point into the ids of entries, which outlive this set.
  std::unordered_set<std::string_view> present;
  for (const auto& entry : entries)
    present.insert(entry.id);
  std::erase_if(states_, [&](const auto& kv) { return !present.contains(kv.first); });

  for (const auto& entry : entries) {
    QuotaEntryState& state = states_[entry.id];
    const std::string key = quota_credential_key(entry);
    // The stored snapshot is read once per state, and credential_key is set with it so that a
    // first load does not count as a credential change.
    if (!state.snapshot_loaded) {
      state.snapshot_loaded = true;
      state.snapshot = stored_snapshot(vault, entry.id);
      state.credential_key = key;
    }
    // A new credential makes the entry due at once and clears the old failures, while the last
    // snapshot stays until a reading replaces it.
    if (state.credential_key != key) {
      state.credential_key = key;
      state.next_at = 0;
      state.failures = 0;
      state.last_error.reset();
    }
    // Recomputed on every sync, because the entry's own settings may have changed while its
    // snapshot did not.
    state.low = quota_entry_is_low(state.snapshot, entry);
  }
}

}  // namespace qm::app
