// core/api_keys/provider_table.h — the built-in table of API-key providers (labels, key
// prefixes, conventional variable names, endpoint variants) and the lookups over it: by id, the
// variant of a key, the variable name of a key, and the provider of a key by its prefix. The table
// is static data, the same for the whole run; every lookup is reentrant and allocates nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

// Which Anthropic variable carries the key for Claude Code.
enum class CcAuth : std::uint8_t {
  kApiKey,     // ANTHROPIC_API_KEY
  kAuthToken,  // ANTHROPIC_AUTH_TOKEN
};

// One extra variable Claude Code needs for a variant.
struct EnvPair {
  std::string_view name;
  std::string_view value;
};

// One endpoint variant of a provider (region, pay-as-you-go or plan).
struct ApiKeyVariant {
  std::optional<std::string_view> anthropic =
      std::nullopt;                                     // base URL of the Anthropic-compatible API
  std::optional<std::string_view> chat = std::nullopt;  // base URL of Chat Completions
  std::optional<std::string_view> responses = std::nullopt;  // base URL of the Responses API
  std::optional<std::string_view> env =
      std::nullopt;  // replaces the provider's variable for its keys
  std::optional<std::string_view> note = std::nullopt;  // a warning shown with the variant
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> prefixes = {};
  std::span<const EnvPair> cc_env = {};
  bool plan = false;  // a subscription plan rather than pay-as-you-go
  CcAuth cc_auth = CcAuth::kApiKey;
};

// One row of the table; the first variant is the default.
struct ApiKeyProvider {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> prefixes;
  std::span<const ApiKeyVariant> variants;
  std::optional<std::string_view> env;
};

// The 23 providers in table order (the order of detection ties and of listings).
std::span<const ApiKeyProvider> api_key_providers();

// The row whose id equals the text trimmed of white space, ASCII letters compared
// case-insensitively; nullptr when none.
const ApiKeyProvider* provider_lookup(std::string_view id);

// The variant with that id (exact bytes), else the first; nullptr for a provider without variants.
const ApiKeyVariant* provider_variant(const ApiKeyProvider& provider,
                                      std::optional<std::string_view> name);

// The variable of one key: its own name trimmed when not blank, else the chosen variant's
// override, else the provider's default; none without a known provider or when it has none.
std::optional<std::string> provider_env_name(std::optional<std::string_view> own_name,
                                             std::optional<std::string_view> provider_id,
                                             std::optional<std::string_view> variant_name);

// A recognised key: the matching prefix, its provider, and its variant when the prefix is one of
// a variant's (nullptr for the provider's own prefix).
struct ProviderDetection {
  std::string_view prefix;
  const ApiKeyProvider* provider = nullptr;
  const ApiKeyVariant* variant = nullptr;
};

// The longest table prefix the key begins with (bytes compared exactly, the key not trimmed);
// among equally long ones the first in table order (each row's own prefixes, then its variants'
// in order). None when no prefix matches.
std::optional<ProviderDetection> provider_detect(std::string_view key);

// Every prefix of the table in that visiting order, as the vault's key masking takes them.
std::vector<std::string> api_key_prefix_list();

}  // namespace qm::core
