#include "qm/core/vault/summary_index.h"

namespace qm::core {

SummaryIndex::SummaryIndex(std::vector<ItemSummary> entries) {
  slots_.reserve(entries.size());
  positions_.reserve(entries.size());
  for (ItemSummary& summary : entries)
    put(std::move(summary));
}

ItemSummary* SummaryIndex::find(std::string_view id) {
  const auto found = positions_.find(id);
  return found == positions_.end() ? nullptr : &*slots_[found->second];
}

const ItemSummary* SummaryIndex::find(std::string_view id) const {
  const auto found = positions_.find(id);
  return found == positions_.end() ? nullptr : &*slots_[found->second];
}

void SummaryIndex::put(ItemSummary summary) {
  // One look-up: the id is placed with the next slot's number unless it is already there.
  const auto [position, added] = positions_.try_emplace(summary.id, slots_.size());
  if (!added) {
    *slots_[position->second] = std::move(summary);
    return;
  }
  slots_.emplace_back(std::move(summary));
}

void SummaryIndex::remove(std::string_view id) {
  const auto found = positions_.find(id);
  if (found == positions_.end())
    return;
  slots_[found->second].reset();
  positions_.erase(found);
  if (slots_.size() > 2 * positions_.size() + 16)
    compact();
}

std::vector<ItemSummary> SummaryIndex::entries() const {
  std::vector<ItemSummary> out;
  out.reserve(size());
  for_each([&](const ItemSummary& s) { out.push_back(s); });
  return out;
}

void SummaryIndex::compact() {
  std::size_t next = 0;
  for (std::optional<ItemSummary>& slot : slots_) {
    if (!slot)
      continue;
    positions_.find(slot->id)->second = next;
    if (&slots_[next] != &slot)
      slots_[next] = std::move(slot);
    ++next;
  }
  slots_.resize(next);
}

}  // namespace qm::core
