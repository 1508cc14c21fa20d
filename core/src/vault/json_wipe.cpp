#include "qm/core/vault/json_wipe.h"

#include <string>

#include "qm/core/util/secure_memory.h"

namespace qm::core {
namespace {

void wipe_string(std::string& text) {
  // Over the whole capacity, so text that once was longer is gone too.
  text.resize(text.capacity());
  secure_zero(text.data(), text.size());
}

void wipe_tree(nlohmann::json& value) {
  if (value.is_string()) {
    wipe_string(value.get_ref<std::string&>());
  } else if (value.is_array()) {
    for (auto& element : value)
      wipe_tree(element);
  } else if (value.is_object()) {
    for (auto& member : value)
      wipe_tree(member);
  }
}

}  // namespace

void json_wipe(nlohmann::json& value) {
  wipe_tree(value);
  value = nullptr;
}

}  // namespace qm::core
