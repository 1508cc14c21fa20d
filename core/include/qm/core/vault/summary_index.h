// core/vault/summary_index.h — the unlocked vault's item index as a container: one summary per
// item in index order (the order rows were read at the last build, later inserts appended), found
// by item id in constant time.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qm/core/vault/item_summary.h"

namespace qm::core {

class SummaryIndex {
 public:
  SummaryIndex() = default;
  // The entries in the given order; of two with the same id the later one counts.
  explicit SummaryIndex(std::vector<ItemSummary> entries);

  // Room for this many entries, so that adding them moves nothing.
  void reserve(std::size_t entries) {
    slots_.reserve(entries);
    positions_.reserve(entries);
  }

  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.empty(); }

  // The entry of the id, or null.
  ItemSummary* find(std::string_view id);
  const ItemSummary* find(std::string_view id) const;

  // Replaces the entry with the summary's id in place, or appends the summary when there is none.
  void put(ItemSummary summary);
  // Removes the entry of the id, if any; the others keep their order.
  void remove(std::string_view id);

  // Calls visit(const ItemSummary&) for every entry in index order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const std::optional<ItemSummary>& slot : slots_)
      if (slot)
        visit(*slot);
  }

  // A copy of the entries in index order.
  std::vector<ItemSummary> entries() const;

 private:
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  void compact();

  // A removed entry leaves an empty slot, so a removal costs no shifting; the slots are packed
  // again once the holes outnumber the entries.
  std::vector<std::optional<ItemSummary>> slots_;
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> positions_;
};

}  // namespace qm::core
