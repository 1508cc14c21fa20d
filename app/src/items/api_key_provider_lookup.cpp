/*
 * Completes an API key item that names no provider by asking a lookup to recognise the key text.
 * The body stays as it is when there is no lookup, no string key or no match.
 */
#include "qm/app/items/api_key_provider_lookup.h"

namespace qm::app {
namespace {

bool is_nonempty_string(const nlohmann::json& body, const char* member) {
  const auto it = body.find(member);
  return it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

void apikey_fill_provider(core::ItemType type, nlohmann::json& body,
                          const ApiKeyProviderLookup* lookup) {
  if (lookup == nullptr || type != core::ItemType::kApiKey || !body.is_object())
    return;
  // A provider that is missing, null, empty or not a string counts as not given and may be
  // overwritten below.
  if (is_nonempty_string(body, "provider"))
    return;
  const auto key = body.find("key");
  if (key == body.end() || !key->is_string())
    return;
  std::optional<ProviderMatch> match = lookup->detect(key->get_ref<const std::string&>());
  if (!match)
    return;
  body["provider"] = match->provider;
  // A variant already in the body is kept, even though the provider beside it was just filled in.
  if (match->variant && !is_nonempty_string(body, "variant"))
    body["variant"] = *match->variant;
}

}  // namespace qm::app
