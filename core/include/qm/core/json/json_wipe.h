// core/json/json_wipe.h — JSON values whose texts are secrets (decrypted bodies, token files):
// zeroing their strings before they are released. Texts that must never pass through the JSON
// library's own buffers are read by secret_json_reader.h instead.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::core {

// Overwrites every string value inside the value with zeros and leaves the value null. Member
// names (field names, entry ids) are map keys that cannot be changed in place and are left. Used on
// decrypted bodies, whose strings hold secrets.
void json_wipe(nlohmann::json& value);

// Calls the visitor with every string value inside the value, depth first. Member names are not
// visited.
template <class Visit>
void json_visit_strings(nlohmann::json& value, const Visit& visit) {
  if (value.is_string()) {
    visit(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& element : value)
      json_visit_strings(element, visit);
  }
}

// Holds a JSON value that is wiped with json_wipe when released.
class WipedJson {
 public:
  WipedJson() = default;
  explicit WipedJson(nlohmann::json value) : value_(std::move(value)) {}
  WipedJson(const WipedJson&) = delete;
  WipedJson& operator=(const WipedJson&) = delete;
  WipedJson(WipedJson&&) noexcept = default;
  WipedJson& operator=(WipedJson&&) noexcept = default;
  ~WipedJson() { json_wipe(value_); }

  nlohmann::json& operator*() { return value_; }
  const nlohmann::json& operator*() const { return value_; }
  nlohmann::json* operator->() { return &value_; }
  const nlohmann::json* operator->() const { return &value_; }

 private:
  nlohmann::json value_;
};

// Parses the whole text (white space around the value allowed) without throwing; the value is
// discarded (is_discarded()) when the text is not JSON. Its strings are wiped when it is released.
WipedJson json_parse_wiped(std::string_view text);

}  // namespace qm::core
