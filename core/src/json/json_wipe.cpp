/*
 * Overwrites the strings of a JSON tree before dropping it, and parses text so that malformed
 * input yields a discarded value, not an exception.
 */
#include "qm/core/json/json_wipe.h"

#include <string>

#include "qm/core/util/secure_text.h"

namespace qm::core {

void json_wipe(nlohmann::json& value) {
  json_visit_strings(value, [](std::string& text) { secure_zero_text(text); });
  value = nullptr;
}

WipedJson json_parse_wiped(std::string_view text) {
  return WipedJson(nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false));
}

}  // namespace qm::core
