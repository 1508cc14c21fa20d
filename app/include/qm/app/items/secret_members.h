// app/items/secret_members.h — how secret members are treated on the way out of the vault (left
// out of an item's view) and on the way in (kept when an update leaves them out).
#pragma once

#include <nlohmann/json.hpp>

#include "qm/app/records/item_records.h"
#include "qm/core/vault/item.h"

namespace qm::app {

// The view of an item: its body without the secret members of its type, and the names (in the
// type's order) of those that held a value other than null or the empty text. A body that is not
// an object is shown as it is, with no secret names.
ItemView item_view_of(const core::Item& item);

// Completes an update's new body from the stored one: each secret member of the type that the
// new body leaves out takes the stored value; then every member whose value is null is removed,
// secret or not. A stored body that is not an object contributes nothing. The new body must be an
// object.
void merge_update_body(core::ItemType type, const nlohmann::json& stored, nlohmann::json& body);

}  // namespace qm::app
