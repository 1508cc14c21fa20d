/*
 * Holds the index in memory as parallel arrays: the position map gives each id a slot number, and
 * that number leads to its summary, its stretch of one shared search text and its listing data.
 * Replacing or removing an entry leaves unused text behind, and removing also leaves an empty
 * slot; both are squeezed out once they pass a bound. Summaries are shared and const, so a change
 * swaps in a new object.
 */
#include "qm/core/vault/summary_index.h"

#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_type.h"

namespace qm::core {
namespace {

// Whether a search reads the entry: not in the trash, of the first seven types.
bool listed(const ItemSummary& summary) {
  return !summary.deleted && item_type_in_all(summary.type);
}

}  // namespace

// When an id occurs twice, the later entry wins and takes the slot of the first.
SummaryIndex::SummaryIndex(std::vector<ItemSummary> entries) {
  reserve(entries.size());
  for (ItemSummary& summary : entries)
    put(std::move(summary));
}

const ItemSummary* SummaryIndex::find(std::string_view id) const {
  const std::optional<std::size_t> slot = positions_.find(id, ids());
  return slot ? slots_[*slot].get() : nullptr;
}

void SummaryIndex::put(ItemSummary summary) {
  const std::string text = item_search_text(summary);
  put(std::make_shared<const ItemSummary>(std::move(summary)), text);
}

void SummaryIndex::put(SharedSummary summary, std::string_view search_text) {
  // One look-up: the id is placed with the next slot's number unless it is already there.
  const auto [at, added] = positions_.place(summary->id, slots_.size(), ids());
  if (added) {
    slots_.emplace_back();
    search_.emplace_back();
    listing_.emplace_back();
  }
  set_search(at, *summary, search_text);
  set_listing(at, *summary);
  // Moved last, since the two calls above still read through the pointer.
  slots_[at] = std::move(summary);
}

// An id that the index does not hold is ignored rather than added.
void SummaryIndex::replace(ItemSummary summary) {
  if (positions_.find(summary.id, ids()))
    put(std::move(summary));
}

bool SummaryIndex::set_deleted(std::string_view id, bool deleted, std::int64_t updated_at) {
  const std::optional<std::size_t> at = positions_.find(id, ids());
  if (!at)
    return false;
  // Listings made before may hold the entry: it is replaced, not changed.
  SharedSummary& slot = slots_[*at];
  auto changed = std::make_shared<ItemSummary>(*slot);
  changed->deleted = deleted;
  changed->updated_at = updated_at;
  // The search text stays as it is; only whether a search reads it changes.
  search_[*at].listed = listed(*changed);
  set_listing(*at, *changed);
  slot = std::move(changed);
  return true;
}

void SummaryIndex::remove(std::string_view id) {
  const std::optional<std::size_t> at = positions_.erase(id, ids());
  if (!at)
    return;
  slots_[*at].reset();
  search_waste_ += search_[*at].length;
  search_[*at] = SearchSlot{};
  listing_[*at] = ListingSlot{};
  // With 10 entries left, 36 slots are still kept and 37 lead to compaction, which spreads its
  // cost over many removals.
  if (slots_.size() > 2 * positions_.size() + 16)
    compact();
}

std::vector<ItemSummary> SummaryIndex::entries() const {
  std::vector<ItemSummary> out;
  out.reserve(size());
  for_each([&](const ItemSummary& s) { out.push_back(s); });
  return out;
}

void SummaryIndex::set_search(std::size_t position, const ItemSummary& summary,
                              std::string_view text) {
  SearchSlot& slot = search_[position];
  search_waste_ += slot.length;
  slot = SearchSlot{search_texts_.size(), static_cast<std::uint32_t>(text.size()), listed(summary)};
  search_texts_.append(text);
  // With 20000 bytes of text, packing starts above 14096 wasted ones. The slot already points at
  // the appended text, so packing here keeps it.
  if (search_waste_ > search_texts_.size() / 2 + 4096)
    pack_search_texts();
}

void SummaryIndex::set_listing(std::size_t position, const ItemSummary& summary) {
  listing_[position] = ListingSlot{summary.updated_at, summary.type, summary.deleted, true};
}

void SummaryIndex::pack_search_texts() {
  std::string packed;
  packed.reserve(search_texts_.size() - search_waste_);
  for (SearchSlot& slot : search_) {
    const std::size_t offset = packed.size();
    packed.append(search_texts_, slot.offset, slot.length);
    slot.offset = offset;
  }
  search_texts_ = std::move(packed);
  search_waste_ = 0;
}

void SummaryIndex::compact() {
  std::size_t next = 0;
  positions_.clear();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i])
      continue;
    // The ids placed before lie in their new slots already.
    positions_.place(slots_[i]->id, next, ids());
    // Entries only move down, as next never passes i: of a full, an empty and a full slot, the
    // third moves to the second place.
    if (next != i) {
      slots_[next] = std::move(slots_[i]);
      search_[next] = search_[i];
      listing_[next] = listing_[i];
    }
    ++next;
  }
  slots_.resize(next);
  search_.resize(next);
  listing_.resize(next);
  // Packed only after the resize: the cut-off tail still holds copies of moved search slots, whose
  // texts would otherwise be packed twice.
  pack_search_texts();
}

}  // namespace qm::core
