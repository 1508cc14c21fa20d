/*
 * Maintains an open-addressing hash table with linear probing: it grows by placing the stored
 * hashes anew and removes without leaving markers. Lookups can stop at the first empty bucket
 * because removal closes gaps.
 */
#include "qm/core/vault/id_positions.h"

#include <bit>

namespace qm::core {

// Keeps at least two buckets per id, so probing meets an empty one: 5 ids need 10, rounded up to
// 16.
void IdPositions::reserve(std::size_t ids) {
  if (2 * ids <= buckets_.size())
    return;
  std::vector<Bucket> old = std::exchange(buckets_, std::vector<Bucket>(std::bit_ceil(2 * ids)));
  for (const Bucket& bucket : old) {
    if (bucket.slot == kEmpty)
      continue;
    std::size_t at = bucket.hash & mask();
    while (buckets_[at].slot != kEmpty)
      at = (at + 1) & mask();
    buckets_[at] = bucket;
  }
}

void IdPositions::clear() {
  for (Bucket& bucket : buckets_)
    bucket = Bucket{};
  size_ = 0;
}

void IdPositions::empty_bucket(std::size_t at) {
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & mask(); buckets_[next].slot != kEmpty;
       next = (next + 1) & mask()) {
    // A bucket may fill the hole when the hole lies between its home and where it is.
    const std::size_t home = buckets_[next].hash & mask();
    // With 8 buckets and the hole at 2, an entry at 4 with home 2 moves, but one at 3 with home 3
    // stays.
    if (((next - home) & mask()) >= ((next - hole) & mask())) {
      buckets_[hole] = buckets_[next];
      hole = next;
    }
  }
  buckets_[hole] = Bucket{};
  --size_;
}

}  // namespace qm::core
