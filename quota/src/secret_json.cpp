/*
 * Parses JSON that holds secrets and overwrites its string values with zeros on destruction.
 * Malformed text doesn't throw; it leaves a discarded value, which the wipe passes over.
 */
#include "qm/quota/secret_json.h"

#include <string>

#include "qm/core/util/secure_memory.h"

namespace qm::quota {
namespace {

void wipe_strings(nlohmann::json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    secure_zero(text.data(), text.size());
  } else if (value.is_structured()) {
    for (auto& element : value)
      wipe_strings(element);
  }
}

}  // namespace

SecretJson::SecretJson(std::string_view text)
    : doc_(nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false)) {}

SecretJson::~SecretJson() {
  wipe_strings(doc_);
}

}  // namespace qm::quota
