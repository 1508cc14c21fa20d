// app/items/api_key_provider_lookup.h — what the item commands ask of the API-key subsystem: which
// provider a key belongs to. The subsystem's provider table implements it; while none is
// registered, API-key bodies are stored without a detected provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/vault/item_type.h"

namespace qm::app {

// The provider of a key, and the variant when the matching prefix was one of a variant's.
struct ProviderMatch {
  std::string provider;
  std::optional<std::string> variant;

  friend bool operator==(const ProviderMatch&, const ProviderMatch&) = default;
};

class ApiKeyProviderLookup {
 public:
  virtual ~ApiKeyProviderLookup() = default;
  // The provider whose own key prefix or variant prefix is the longest prefix of the key (the
  // first in table order among equal lengths); none when no prefix matches.
  virtual std::optional<ProviderMatch> detect(std::string_view key) const = 0;
};

// Completes an API-key body with its provider: only for api_key bodies that are objects, whose
// "provider" is not a non-empty string and whose "key" is a string the lookup recognises. Sets
// "provider" to the provider's id and, for a variant's prefix, "variant" to the variant's id
// unless the body already names a variant. Without a lookup, or without a match, the body stays as
// it was. Never fails.
void apikey_fill_provider(core::ItemType type, nlohmann::json& body,
                          const ApiKeyProviderLookup* lookup);

}  // namespace qm::app
