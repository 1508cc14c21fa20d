// core/vault/id_positions.h — where an index keeps the entry of each id: a table of slot numbers
// with open addressing, each beside its id's hash, the ids themselves read where the index holds
// them. Placing an id allocates nothing and copies no id, where a map of its own makes a node
// and a copy of the id for every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::core {

// Every member that looks for an id takes `id_of(slot)`, the id the index holds in a slot that
// is placed here.
class IdPositions {
 public:
  std::size_t size() const { return size_; }

  // Room for this many ids, so that placing them grows nothing.
  void reserve(std::size_t ids);
  // Forgets every id and keeps the room.
  void clear();

  // The slot of the id, if it is placed.
  template <class IdOf>
  std::optional<std::size_t> find(std::string_view id, const IdOf& id_of) const {
    const std::optional<std::size_t> at = bucket_of(id, id_of);
    return at ? std::optional<std::size_t>(buckets_[*at].slot) : std::nullopt;
  }

  // The slot of the id when it is placed, else `slot` placed for it; true when it was placed
  // now.
  template <class IdOf>
  std::pair<std::size_t, bool> place(std::string_view id, std::size_t slot, const IdOf& id_of) {
    reserve(size_ + 1);
    const std::uint32_t hash = hash_of(id);
    std::size_t at = hash & mask();
    for (; buckets_[at].slot != kEmpty; at = (at + 1) & mask())
      if (buckets_[at].hash == hash && id_of(buckets_[at].slot) == id)
        return {buckets_[at].slot, false};
    buckets_[at] = Bucket{hash, static_cast<std::uint32_t>(slot)};
    ++size_;
    return {slot, true};
  }

  // Asks the processor to fetch the memory where the id is looked for: a caller about to place
  // many ids asks for those a few places ahead, so their look-ups do not wait for it in turn.
  void prefetch(std::string_view id) const {
    if (!buckets_.empty())
      __builtin_prefetch(&buckets_[hash_of(id) & mask()]);
  }

  // Forgets the id; the slot it had, if it was placed.
  template <class IdOf>
  std::optional<std::size_t> erase(std::string_view id, const IdOf& id_of) {
    const std::optional<std::size_t> at = bucket_of(id, id_of);
    if (!at)
      return std::nullopt;
    const std::size_t slot = buckets_[*at].slot;
    empty_bucket(*at);
    return slot;
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Bucket {
    std::uint32_t hash = 0;
    std::uint32_t slot = kEmpty;
  };

  // The hash's low bits pick the bucket: a table of any size up to 2^32 buckets is rebuilt from
  // the hashes alone, without reading an id.
  static std::uint32_t hash_of(std::string_view id) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id));
  }
  std::size_t mask() const { return buckets_.size() - 1; }

  template <class IdOf>
  std::optional<std::size_t> bucket_of(std::string_view id, const IdOf& id_of) const {
    if (buckets_.empty())
      return std::nullopt;
    const std::uint32_t hash = hash_of(id);
    for (std::size_t at = hash & mask(); buckets_[at].slot != kEmpty; at = (at + 1) & mask())
      if (buckets_[at].hash == hash && id_of(buckets_[at].slot) == id)
        return at;
    return std::nullopt;
  }

  // Empties the bucket and moves later ones of its run back, so that no look-up stops short of
  // an id placed after it.
  void empty_bucket(std::size_t at);

  // A power of two, at most half of it in use, or none before the first id.
  std::vector<Bucket> buckets_;
  std::size_t size_ = 0;
};

}  // namespace qm::core
