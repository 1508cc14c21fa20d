/*
 * Takes secret members out of an item on its way to the view and puts them back when an update
 * arrives without them. The view receives the names of the secrets that hold a value, so it can
 * tell a set secret from an empty one.
 */
#include "qm/app/items/secret_members.h"

#include <string>

#include "qm/app/items/item_rules.h"
#include "qm/core/json/json_wipe.h"

namespace qm::app {
namespace {

// Only null and the empty string count as unset; an empty array or false counts as a value.
bool holds_value(const nlohmann::json& value) {
  return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

}  // namespace

ItemView item_view_of(const core::Item& item) {
  ItemView view{item.id, item.type, item.body, {}, item.updated_at};
  if (!view.data.is_object())
    return view;
  for (std::string_view member : secret_fields_of(item.type)) {
    const auto it = view.data.find(member);
    if (it == view.data.end())
      continue;
    if (holds_value(*it))
      view.secret_fields.emplace_back(member);
    // The copy of the secret is wiped before it leaves, not merely dropped.
    core::json_wipe(*it);
    view.data.erase(it);
  }
  return view;
}

// For a secret member, absent means keep the stored value, null means remove it, and anything else
// replaces it. Other members are not restored, so the body must carry those that should stay.
void merge_update_body(core::ItemType type, const nlohmann::json& stored, nlohmann::json& body) {
  if (stored.is_object()) {
    for (std::string_view member : secret_fields_of(type)) {
      const std::string name(member);
      if (body.contains(name))
        continue;
      const auto kept = stored.find(name);
      if (kept != stored.end())
        body[name] = *kept;
    }
  }
  // Has to follow the restoring loop: dropped earlier, a null secret would look absent and the
  // stored value would return. Only top-level members are examined.
  for (auto it = body.begin(); it != body.end();) {
    if (it->is_null())
      it = body.erase(it);
    else
      ++it;
  }
}

}  // namespace qm::app
