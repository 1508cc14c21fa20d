// tests/memory_bookkeeping.h — the sync bookkeeping of a device kept in memory, for tests of the
// sync pass's traffic with the test server. Conflicts keep the local body, take the server's
// revision and stay dirty, as a merge that differs from the server copy does.
#pragma once

#include <algorithm>
#include <map>

#include "qm/core/sync/sync_pass.h"

namespace qm::test {

using core::SyncItem;
using core::sync::PullApplied;
using core::sync::PushApplied;
using core::sync::SyncResult;

class MemoryBookkeeping : public core::sync::SyncBookkeeping {
 public:
  struct Row {
    SyncItem item;  // revision: the server revision the local copy is based on
    bool dirty = false;
  };

  void edit(const SyncItem& item) {
    auto& row = rows[item.id];
    const std::int64_t base = row.item.revision;
    row.item = item;
    row.item.revision = base;
    row.dirty = true;
  }

  SyncResult<std::vector<SyncItem>> collect_dirty(std::size_t limit) override {
    std::vector<SyncItem> out;
    for (const auto& [id, row] : rows)
      if (row.dirty)
        out.push_back(row.item);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.updated_at < b.updated_at; });
    if (out.size() > limit)
      out.resize(limit);
    return out;
  }

  SyncResult<bool> has_dirty() override {
    return std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.second.dirty; });
  }

  SyncResult<PushApplied> apply_push_results(std::span<const SyncItem> batch,
                                             std::span<const core::PushResult> results) override {
    PushApplied applied;
    for (const auto& result : results) {
      if (const auto* ok = std::get_if<core::PushAccepted>(&result)) {
        const auto pushed = std::find_if(batch.begin(), batch.end(),
                                         [&](const SyncItem& i) { return i.id == ok->id; });
        if (pushed == batch.end())
          continue;
        Row& row = rows[ok->id];
        row.item.revision = ok->revision;
        row.dirty =
            row.item.ciphertext != pushed->ciphertext || row.item.deleted != pushed->deleted;
        ++applied.accepted;
      } else {
        const auto& conflict = std::get<core::PushConflict>(result);
        applied.conflicts += apply(conflict.server);
      }
    }
    return applied;
  }

  SyncResult<std::int64_t> last_seen_revision() override { return last_seen; }

  SyncResult<PullApplied> apply_pulled(std::span<const SyncItem> items,
                                       std::int64_t revision) override {
    PullApplied applied;
    for (const auto& item : items) {
      applied.conflicts += apply(item);
      ++applied.items;
    }
    last_seen = std::max(last_seen, revision);
    ++sync_times;
    return applied;
  }

  SyncResult<void> save_last_sync_at() override {
    ++sync_times;
    return {};
  }

  std::size_t dirty_count() const {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.second.dirty; }));
  }

  std::map<std::string, Row> rows;
  std::int64_t last_seen = 0;
  int sync_times = 0;

 private:
  // Returns 1 when the server copy met a local change.
  std::uint64_t apply(const SyncItem& server) {
    auto it = rows.find(server.id);
    if (it != rows.end() && it->second.item.revision >= server.revision)
      return 0;
    if (it == rows.end() || !it->second.dirty) {
      rows[server.id] = Row{server, false};
      return 0;
    }
    it->second.item.revision = server.revision;
    return 1;
  }
};

}  // namespace qm::test
