/*
 * Zeroes the strings json_visit_strings reaches before setting the value to null, since that
 * assignment frees them.
 */
#include "qm/core/vault/json_wipe.h"

#include <string>

#include "qm/core/util/secure_text.h"

namespace qm::core {
void json_wipe(nlohmann::json& value) {
  json_visit_strings(value, [](std::string& text) { secure_zero_text(text); });
  value = nullptr;
}

}  // namespace qm::core
