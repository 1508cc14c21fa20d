/*
 * Serves a static table of API-key providers as JSON and matches a given key against it. The view
 * returned by api_key_providers is empty: the rows are read from core only when write_json runs on
 * it. detect_provider goes through TableProviderLookup, which copies the ids it finds into strings
 * of its own, and then repacks them as the record that the second write_json puts out.
 */
#include "qm/app/api_keys/provider_commands.h"

#include "qm/core/json/json_fields.h"

namespace qm::app {
namespace {

void write_strings(core::JsonWriter& w, std::string_view name,
                   std::span<const std::string_view> values) {
  w.key(name);
  w.begin_array();
  for (std::string_view v : values)
    w.string(v);
  w.end_array();
}

void write_variant(core::JsonWriter& w, const core::ApiKeyVariant& v) {
  w.begin_object();
  core::json_field_string(w, "id", v.id);
  core::json_field_string(w, "label", v.label);
  core::json_field_bool(w, "plan", v.plan);
  core::json_field_opt_string(w, "anthropic", v.anthropic);
  core::json_field_opt_string(w, "chat", v.chat);
  core::json_field_opt_string(w, "responses", v.responses);
  // Any value but kApiKey comes out as "auth_token", so a new enumerator needs its own text here.
  core::json_field_string(w, "cc_auth",
                          v.cc_auth == core::CcAuth::kApiKey ? "api_key" : "auth_token");
  core::json_field_opt_string(w, "env", v.env);
  write_strings(w, "prefixes", v.prefixes);
  // Written as an array of [name, value] arrays rather than an object, which keeps the table's
  // order.
  w.key("cc_env");
  w.begin_array();
  for (const core::EnvPair& pair : v.cc_env) {
    w.begin_array();
    w.string(pair.name);
    w.string(pair.value);
    w.end_array();
  }
  w.end_array();
  core::json_field_opt_string(w, "note", v.note);
  w.end_object();
}

}  // namespace

std::optional<ProviderMatch> TableProviderLookup::detect(std::string_view key) const {
  const auto found = core::provider_detect(key);
  if (!found)
    return std::nullopt;
  ProviderMatch match{std::string(found->provider->id), std::nullopt};
  // A key can match a provider without settling on one of its variants; the variant then stays
  // nullopt, which is still a successful match.
  if (found->variant != nullptr)
    match.variant = std::string(found->variant->id);
  return match;
}

void write_json(core::JsonWriter& w, const ProviderTableView&) {
  w.begin_array();
  for (const core::ApiKeyProvider& p : core::api_key_providers()) {
    w.begin_object();
    core::json_field_string(w, "id", p.id);
    core::json_field_string(w, "label", p.label);
    core::json_field_opt_string(w, "env", p.env);
    write_strings(w, "prefixes", p.prefixes);
    w.key("variants");
    w.begin_array();
    for (const core::ApiKeyVariant& v : p.variants)
      write_variant(w, v);
    w.end_array();
    w.end_object();
  }
  w.end_array();
}

void write_json(core::JsonWriter& w, const DetectedProvider& detected) {
  w.begin_object();
  core::json_field_string(w, "provider", detected.provider);
  core::json_field_opt_string(w, "variant", detected.variant);
  w.end_object();
}

ProviderTableView api_key_providers() {
  return {};
}

std::optional<DetectedProvider> detect_provider(std::string key) {
  const auto match = TableProviderLookup().detect(key);
  if (!match)
    return std::nullopt;
  return DetectedProvider{match->provider, match->variant};
}

}  // namespace qm::app
