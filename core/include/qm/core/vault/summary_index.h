// core/vault/summary_index.h — the unlocked vault's item index as a container: one summary per
// item in index order (the order rows were read at the last build, later inserts appended), found
// by item id in constant time, and beside the summaries what a listing or a search reads of each:
// its type, time and trash flag, its search text and whether it is listed. Each summary is an
// immutable snapshot shared with the listings that hold it: a change puts a new one in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/vault/id_positions.h"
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
    search_.reserve(entries);
    listing_.reserve(entries);
    positions_.reserve(entries);
  }

  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.size() == 0; }

  // The entry of the id, or null. Entries change only through the members below, which keep
  // the search texts in step.
  const ItemSummary* find(std::string_view id) const;

  // Replaces the entry with the summary's id in place, or appends the summary when there is none.
  void put(ItemSummary summary);
  // The same with the summary's search text (item_search_text), made where the summary is made.
  void put(SharedSummary summary, std::string_view search_text);
  // Makes a put of an entry with this id soon cheaper: see IdPositions::prefetch.
  void prefetch(std::string_view id) const { positions_.prefetch(id); }
  // Replaces the entry with the summary's id in place; nothing when there is none.
  void replace(ItemSummary summary);
  // Moves the entry of the id into the trash or out of it, changed at `updated_at`; false when
  // there is no such entry.
  bool set_deleted(std::string_view id, bool deleted, std::int64_t updated_at);
  // Removes the entry of the id, if any; the others keep their order.
  void remove(std::string_view id);

  // Calls visit(const ItemSummary&) for every entry in index order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const SharedSummary& slot : slots_)
      if (slot)
        visit(*slot);
  }

  // Calls visit(ItemType, std::int64_t updated_at, bool deleted, const SharedSummary&) for every
  // entry in index order. The three lie in an array of their own, so a listing that picks its
  // entries by them runs through memory in order and touches no summary.
  template <class Visit>
  void for_each_listing(Visit&& visit) const {
    for (std::size_t i = 0; i < listing_.size(); ++i) {
      const ListingSlot& slot = listing_[i];
      if (slot.used)
        visit(slot.type, slot.updated_at, slot.deleted, slots_[i]);
    }
  }

  // Calls visit(std::string_view search_text, std::int64_t updated_at, const SharedSummary&)
  // for every listed entry (not in the trash, of the first seven types) in index order. The
  // texts lie one after another in one block, so a search that reads only them runs through
  // memory in order and touches the summaries of its matches alone.
  template <class Visit>
  void for_each_listed(Visit&& visit) const {
    const char* texts = search_texts_.data();
    for (std::size_t i = 0; i < search_.size(); ++i) {
      const SearchSlot& slot = search_[i];
      if (slot.listed)
        visit(std::string_view(texts + slot.offset, slot.length), listing_[i].updated_at,
              slots_[i]);
    }
  }

  // A copy of the entries in index order.
  std::vector<ItemSummary> entries() const;

 private:
  // Where a slot's search text lies in search_texts_; an empty slot is never listed.
  struct SearchSlot {
    std::size_t offset = 0;
    std::uint32_t length = 0;
    bool listed = false;
  };

  // What a listing picks an entry by; an unused slot is an empty one.
  struct ListingSlot {
    std::int64_t updated_at = 0;
    ItemType type = ItemType::kNote;
    bool deleted = false;
    bool used = false;
  };

  // The ids of the slots positions_ places, as it reads them.
  auto ids() const {
    return [this](std::size_t slot) { return std::string_view(slots_[slot]->id); };
  }
  void compact();
  void set_search(std::size_t position, const ItemSummary& summary, std::string_view text);
  void set_listing(std::size_t position, const ItemSummary& summary);
  void pack_search_texts();

  // A removed entry leaves an empty slot, so a removal costs no shifting; the slots are packed
  // again once the holes outnumber the entries.
  std::vector<SharedSummary> slots_;
  // One per slot.
  std::vector<ListingSlot> listing_;
  // One per slot. A changed text is appended and the old one left as waste, until the waste
  // outgrows the texts in use and the block is packed again.
  std::vector<SearchSlot> search_;
  std::string search_texts_;
  std::size_t search_waste_ = 0;
  IdPositions positions_;
};

}  // namespace qm::core
