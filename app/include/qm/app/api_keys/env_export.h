// app/api_keys/env_export.h — the preview of the environment export of API keys: which keys of
// the current group and which shared keys (in no group) become which variables, the names that
// several keys claim, unusable names, keys without a variable, and the two AI-tool targets
// (Claude Code over the Anthropic variables, Codex and the OpenAI SDKs over the OpenAI ones).
// Everything here is computed from key metadata; no key value passes through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/app/api_keys/api_key_vocabulary.h"
#include "qm/app/items/group_items.h"
#include "qm/app/records/settings_record.h"
#include "qm/core/api_keys/provider_table.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/vault/item_summary.h"

namespace qm::app {

// One api_key item prepared for the export.
struct ApiKeyEnvEntry {
  std::string id;
  std::string name;    // the item's title
  std::string masked;  // the item's masked key
  std::optional<std::string> env;
  // The item's group when it is an existing api_key group; none counts as shared.
  std::optional<std::string> group;
  std::optional<std::string> base_url;
  const core::ApiKeyProvider* provider = nullptr;
  const core::ApiKeyVariant* variant = nullptr;
  // No own variable name, but one from the provider table.
  bool by_convention = false;
};

// The entry of one api_key item from its list record and its body. `api_key_groups` are the
// existing groups of kind api_key. Body members of another JSON type than text count as absent;
// "env_name", "variant" and "base_url" are trimmed and count as absent when empty.
ApiKeyEnvEntry apikey_env_entry(const core::ItemSummary& summary, const nlohmann::json& body,
                                std::span<const GroupView> api_key_groups);

// An address of a key for one protocol and its display text.
struct EnvEndpoint {
  std::string url;
  std::string display;
};

// The OpenAI-compatible address: a custom base URL (unless the provider is "anthropic"), else the
// variant's Responses URL, else its Chat Completions URL (with the remark that Codex cannot use
// it), else none.
std::optional<EnvEndpoint> apikey_openai_endpoint(const ApiKeyEnvEntry& entry);

// The Anthropic-compatible address: a custom base URL when the provider is unknown or
// "anthropic", else the variant's Anthropic URL, else none.
std::optional<EnvEndpoint> apikey_anthropic_endpoint(const ApiKeyEnvEntry& entry);

// "provider · variant" for providers with several variants, the provider label otherwise, and
// "自定义" without a known provider.
std::string apikey_provider_label(const ApiKeyEnvEntry& entry);

struct EnvVar {
  std::string env;
  std::string id;
  std::string name;
  std::string masked;
  bool from_group = false;
  bool by_convention = false;
  // The plain value; none when the variable carries the key itself.
  std::optional<std::string> value;
  // The tool target that adds the variable; none for a key's own variable.
  std::optional<Tool> tool;

  friend bool operator==(const EnvVar&, const EnvVar&) = default;
};

struct EnvConflict {
  std::string env;
  std::vector<std::string> names;  // ascending by bytes
  bool from_group = false;

  friend bool operator==(const EnvConflict&, const EnvConflict&) = default;
};

struct EnvInvalid {
  std::string name;
  std::string env;

  friend bool operator==(const EnvInvalid&, const EnvInvalid&) = default;
};

struct EnvCandidate {
  std::string id;
  std::string name;
  std::string detail;
  bool anthropic = false;
  bool openai = false;

  friend bool operator==(const EnvCandidate&, const EnvCandidate&) = default;
};

struct EnvToolState {
  Tool tool = Tool::kClaudeCode;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> endpoint;
  std::optional<std::string> error;
  std::optional<std::string> note;

  friend bool operator==(const EnvToolState&, const EnvToolState&) = default;
};

// The text of "shell": the lines are POSIX shell.
inline constexpr std::string_view kExportShell = "sh";

// The text shown for a variable that is exported empty.
inline constexpr std::string_view kExportedEmpty = "（清空）";

struct EnvExport {
  std::optional<GroupView> group;
  std::vector<EnvVar> vars;
  std::vector<EnvConflict> conflicts;
  std::vector<EnvInvalid> invalid;
  std::uint64_t no_env = 0;
  std::vector<EnvCandidate> candidates;
  std::vector<EnvToolState> tools;  // claude_code, then openai
};

// The export of the entries (in their order) for the current group (none: shared keys only)
// and the tool targets stored for it. Ordinary variables come in ascending name order, then the
// tool variables (Claude Code's, then OpenAI's), which replace ordinary variables and conflicts
// of the same name.
EnvExport apikey_env_build(std::span<const ApiKeyEnvEntry> entries,
                           const std::optional<GroupView>& group, const ToolTargets& targets);

// {"group","vars","conflicts","invalid","no_env","candidates","tools","shell"}.
void write_json(core::JsonWriter& w, const EnvExport& e);
void write_json(core::JsonWriter& w, const EnvVar& v);
void write_json(core::JsonWriter& w, const EnvConflict& c);
void write_json(core::JsonWriter& w, const EnvInvalid& i);
void write_json(core::JsonWriter& w, const EnvCandidate& c);
void write_json(core::JsonWriter& w, const EnvToolState& t);

}  // namespace qm::app
