// app/api_keys/provider_commands.h — the built-in API-key provider table as the item commands and
// the user interface reach it: the provider lookup behind API-key bodies, the table's listing and
// the detection of a pasted key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/app/items/api_key_provider_lookup.h"
#include "qm/core/api_keys/provider_table.h"
#include "qm/core/json/json_writer.h"

namespace qm::app {

// The lookup over the built-in table (core::provider_detect); stateless, shared by the program.
class TableProviderLookup final : public ApiKeyProviderLookup {
 public:
  std::optional<ProviderMatch> detect(std::string_view key) const override;
};

// The table in its order, written as the list of provider records.
struct ProviderTableView {};
void write_json(core::JsonWriter& w, const ProviderTableView& table);

// The provider and variant of a key, or none.
struct DetectedProvider {
  std::string provider;
  std::optional<std::string> variant;
};
void write_json(core::JsonWriter& w, const DetectedProvider& detected);

// The providers with their prefixes and variants; never fails.
ProviderTableView api_key_providers();

// The provider of the key exactly as sent (not trimmed); null when no prefix matches.
std::optional<DetectedProvider> detect_provider(std::string key);

}  // namespace qm::app
