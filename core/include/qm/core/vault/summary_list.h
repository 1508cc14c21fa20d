// core/vault/summary_list.h — a listing of the vault's index: the index's own summaries, shared
// rather than copied, read as the summaries they hold.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/json/json_writer.h"
#include "qm/core/vault/item_summary.h"

namespace qm::core {

// Summaries in a listing's order. Each is the snapshot the index held when listed, so the list
// holds still however the index changes after the vault's lock is released; listing every item
// costs a pointer each instead of a copy of each summary's texts.
class SummaryList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ItemSummary;
    using difference_type = std::ptrdiff_t;
    using pointer = const ItemSummary*;
    using reference = const ItemSummary&;

    Iterator() = default;
    explicit Iterator(std::vector<SharedSummary>::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) { return Iterator(at_++); }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    std::vector<SharedSummary>::const_iterator at_;
  };

  SummaryList() = default;
  // The summaries, none of them null.
  explicit SummaryList(std::vector<SharedSummary> summaries) : summaries_(std::move(summaries)) {}

  Iterator begin() const { return Iterator(summaries_.begin()); }
  Iterator end() const { return Iterator(summaries_.end()); }
  std::size_t size() const { return summaries_.size(); }
  bool empty() const { return summaries_.empty(); }
  const ItemSummary& operator[](std::size_t at) const { return *summaries_[at]; }
  const ItemSummary& front() const { return *summaries_.front(); }
  const ItemSummary& back() const { return *summaries_.back(); }

 private:
  std::vector<SharedSummary> summaries_;
};

// An array of the summaries in the list's order, each as write_json(ItemSummary) writes it.
void write_json(JsonWriter& w, const SummaryList& list);

}  // namespace qm::core
