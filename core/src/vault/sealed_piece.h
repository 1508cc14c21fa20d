// core/src/vault/sealed_piece.h — a piece of item rows as the index build reads them, still
// sealed, to be opened on another thread: every row's id and sealed body copied one after
// another into one block of the piece's own, so that a row costs no allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "item_rows.h"

namespace qm::core {

class SealedPiece {
 public:
  // Room for this many rows of this many bytes of ids and sealed bodies in all.
  void reserve(std::size_t rows, std::size_t bytes) {
    rows_.reserve(rows);
    bytes_.reserve(bytes);
  }

  // Copies the row, whose views may end with the statement's row.
  void add(const SealedItemRow& row) {
    const auto id = reinterpret_cast<const std::uint8_t*>(row.id.data());
    rows_.push_back(Held{bytes_.size(), row.id.size(), row.sealed.size(), row.type, row.updated_at,
                         row.deleted});
    bytes_.insert(bytes_.end(), id, id + row.id.size());
    bytes_.insert(bytes_.end(), row.sealed.begin(), row.sealed.end());
  }

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // The bytes of ids and sealed bodies held.
  std::size_t bytes() const { return bytes_.size(); }

  // The row at `i`, its views into the piece.
  SealedItemRow row(std::size_t i) const {
    const Held& held = rows_[i];
    const std::uint8_t* at = bytes_.data() + held.offset;
    return SealedItemRow{std::string_view(reinterpret_cast<const char*>(at), held.id_size),
                         held.type, ByteView(at + held.id_size, held.sealed_size), held.updated_at,
                         held.deleted};
  }

 private:
  // A row's place in the block, its id first and its sealed body right after.
  struct Held {
    std::size_t offset;
    std::size_t id_size;
    std::size_t sealed_size;
    ItemType type;
    std::int64_t updated_at;
    bool deleted;
  };

  std::vector<Held> rows_;
  Bytes bytes_;
};

}  // namespace qm::core
