// core/vault/item.h — a decrypted item, the unit of the item store.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_wipe.h"
#include "qm/core/vault/item_type.h"

namespace qm::core {

// One row of the items table with its body opened. The body's strings are wiped when the item is
// released; revision and dirty are sync state and not part of it.
struct Item {
  std::string id;
  ItemType type = ItemType::kNote;
  nlohmann::json body;  // as a rule an object
  std::int64_t updated_at = 0;
  bool deleted = false;

  Item() = default;
  Item(std::string id_, ItemType type_, nlohmann::json body_, std::int64_t updated_at_,
       bool deleted_)
      : id(std::move(id_)),
        type(type_),
        body(std::move(body_)),
        updated_at(updated_at_),
        deleted(deleted_) {}
  Item(const Item&) = default;
  Item& operator=(const Item&) = default;
  Item(Item&&) noexcept = default;
  Item& operator=(Item&&) noexcept = default;
  ~Item() { json_wipe(body); }
};

}  // namespace qm::core
