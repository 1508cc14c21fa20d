/*
 * Decides which environment variables an export contains, without touching key text. Entries from
 * the chosen group and shared entries are selected; collect_names gives each variable name to one
 * key or records a conflict, and tool_outcome adds the variables of the keys chosen for Claude
 * Code and OpenAI. Tool variables replace ordinary ones of the same name. A variable whose value
 * is unset stands for a key that the copy command fetches later, while a set value, even an empty
 * one, is exported literally.
 */
#include "qm/app/api_keys/env_export.h"

#include <algorithm>
#include <map>
#include <set>

#include "qm/app/api_keys/shell_export.h"
#include "qm/core/json/body_members.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/unicode.h"

namespace qm::app {
namespace {

constexpr std::string_view kTargetGone = "指定的 Key 已删除，或不在当前组和公用里";
constexpr std::string_view kNoOpenai = " 没有 OpenAI 兼容入口";
constexpr std::string_view kNoAnthropic = " 没有 Anthropic 兼容入口，Claude Code 用不了";

// An entry without a provider is not Anthropic; the endpoint functions test for that case
// separately.
bool is_anthropic(const ApiKeyEnvEntry& entry) {
  return entry.provider != nullptr && entry.provider->id == "anthropic";
}

// Points into the caller's entries, which must stay alive and unmoved while the selection is in
// use.
struct Selected {
  const ApiKeyEnvEntry* entry;
  bool in_group;
};

// What one tool adds: its state for display, and its variables, which stay empty when the target
// cannot be used.
struct ToolOutcome {
  EnvToolState state;
  std::vector<EnvVar> vars;
};

EnvVar tool_var(const Selected& key, std::string_view env, std::optional<std::string> value,
                Tool tool) {
  // The display text follows three cases: no value shows the key's masked form, a non-empty value
  // shows itself, and an empty value shows a fixed marker so that it does not look like missing
  // data.
  std::string masked;
  if (!value)
    masked = key.entry->masked;
  else if (!value->empty())
    masked = *value;
  else
    masked = std::string(kExportedEmpty);
  return EnvVar{std::string(env), key.entry->id, key.entry->name,  std::move(masked),
                key.in_group,     true,          std::move(value), tool};
}

void add_openai_vars(const Selected& key, ToolOutcome& out) {
  // A key without an OpenAI endpoint yields an error and no variables, so a key is not exported
  // without its address.
  const auto endpoint = apikey_openai_endpoint(*key.entry);
  if (!endpoint) {
    out.state.error = apikey_provider_label(*key.entry) + std::string(kNoOpenai);
    return;
  }
  out.state.endpoint = endpoint->display;
  out.vars.push_back(tool_var(key, "OPENAI_BASE_URL", endpoint->url, Tool::kOpenai));
  out.vars.push_back(tool_var(key, "OPENAI_API_KEY", std::nullopt, Tool::kOpenai));
}

void add_claude_code_vars(const Selected& key, ToolOutcome& out) {
  const ApiKeyEnvEntry& entry = *key.entry;
  const auto endpoint = apikey_anthropic_endpoint(entry);
  if (!endpoint) {
    out.state.error = apikey_provider_label(entry) + std::string(kNoAnthropic);
    return;
  }
  out.state.endpoint = endpoint->display;
  // The variant decides which variable carries the key; without a variant it is the auth token.
  const bool api_key = entry.variant != nullptr && entry.variant->cc_auth == core::CcAuth::kApiKey;
  const std::string_view carrier = api_key ? "ANTHROPIC_API_KEY" : "ANTHROPIC_AUTH_TOKEN";
  const std::string_view other = api_key ? "ANTHROPIC_AUTH_TOKEN" : "ANTHROPIC_API_KEY";
  out.vars.push_back(tool_var(key, "ANTHROPIC_BASE_URL", endpoint->url, Tool::kClaudeCode));
  out.vars.push_back(tool_var(key, carrier, std::nullopt, Tool::kClaudeCode));
  // The unused variable is exported as empty so that a value already set in the shell does not
  // remain beside the new one. With kApiKey, ANTHROPIC_API_KEY gets the key and
  // ANTHROPIC_AUTH_TOKEN becomes empty.
  out.vars.push_back(tool_var(key, other, std::string(), Tool::kClaudeCode));
  // The extra settings belong to the table's address, not to a custom one.
  const bool from_variant = !entry.base_url || (entry.provider != nullptr && !is_anthropic(entry));
  if (from_variant && entry.variant != nullptr)
    for (const core::EnvPair& pair : entry.variant->cc_env)
      out.vars.push_back(tool_var(key, pair.name, std::string(pair.value), Tool::kClaudeCode));
}

ToolOutcome tool_outcome(Tool tool, const std::optional<std::string>& chosen,
                         std::span<const Selected> selected) {
  ToolOutcome out;
  out.state.tool = tool;
  // With no choice made, the state names just the tool and carries no error.
  if (!chosen || chosen->empty())
    return out;
  // The id is recorded before the lookup, so a target that is gone can still be identified in the
  // answer.
  out.state.id = *chosen;
  const auto key = std::find_if(selected.begin(), selected.end(),
                                [&](const Selected& s) { return s.entry->id == *chosen; });
  // The search covers the selected entries, so a key that exists but belongs to another group also
  // counts as gone.
  if (key == selected.end()) {
    out.state.error = std::string(kTargetGone);
    return out;
  }
  out.state.name = key->entry->name;
  if (key->entry->variant != nullptr && key->entry->variant->note)
    out.state.note = std::string(*key->entry->variant->note);
  if (tool == Tool::kOpenai)
    add_openai_vars(*key, out);
  else
    add_claude_code_vars(*key, out);
  return out;
}

// The ordinary variables and conflicts, by name in ascending byte order.
void collect_names(std::span<const Selected> selected, EnvExport& out) {
  // Group and shared keys are kept apart because a group key takes precedence over shared ones.
  // With one group key and two shared keys named FOO, the group key is used and there is no
  // conflict; two group keys conflict whatever is shared.
  std::map<std::string, std::vector<const Selected*>> in_group;
  std::map<std::string, std::vector<const Selected*>> shared;
  std::set<std::string> names;
  for (const Selected& s : selected) {
    const ApiKeyEnvEntry& entry = *s.entry;
    // Entries without a variable name are merely counted, while those with an unusable name are
    // listed so the user can correct them.
    if (!entry.env) {
      ++out.no_env;
      continue;
    }
    if (!valid_env_name(*entry.env)) {
      out.invalid.push_back({entry.name, *entry.env});
      continue;
    }
    (s.in_group ? in_group : shared)[*entry.env].push_back(&s);
    names.insert(*entry.env);
  }
  for (const std::string& name : names) {
    const auto group_list = in_group.find(name);
    const bool from_group = group_list != in_group.end();
    // Each name came from one of the two maps, so when the group has none, shared[name] finds an
    // existing list and adds nothing.
    const std::vector<const Selected*>& keys = from_group ? group_list->second : shared[name];
    if (keys.size() == 1) {
      const ApiKeyEnvEntry& entry = *keys.front()->entry;
      out.vars.push_back({name, entry.id, entry.name, entry.masked, from_group, entry.by_convention,
                          std::nullopt, std::nullopt});
      continue;
    }
    EnvConflict conflict{name, {}, from_group};
    for (const Selected* key : keys)
      conflict.names.push_back(key->entry->name);
    // Sorting makes the list independent of the order of the entries.
    std::sort(conflict.names.begin(), conflict.names.end());
    out.conflicts.push_back(std::move(conflict));
  }
}

}  // namespace

// Combines an item's summary and body into the metadata the export works with; the body's key
// member is not read.
ApiKeyEnvEntry apikey_env_entry(const core::ItemSummary& summary, const nlohmann::json& body,
                                std::span<const GroupView> api_key_groups) {
  ApiKeyEnvEntry entry;
  entry.id = summary.id;
  entry.name = summary.title;
  entry.masked = summary.subtitle;
  const std::optional<std::string> own_name = core::body_trimmed_text(body, "env_name");
  const std::optional<std::string> variant = core::body_trimmed_text(body, "variant");
  entry.env = core::provider_env_name(own_name, summary.provider, variant);
  // True when the name was derived from the provider and variant, not entered on the item.
  entry.by_convention = !own_name && entry.env.has_value();
  // A group id that is not among the API key groups leaves the entry ungrouped, so the key of a
  // deleted group is treated as shared and does not vanish from the export.
  if (summary.group_id &&
      std::any_of(api_key_groups.begin(), api_key_groups.end(),
                  [&](const GroupView& g) { return g.id == *summary.group_id; }))
    entry.group = summary.group_id;
  entry.base_url = core::body_trimmed_text(body, "base_url");
  entry.provider = summary.provider ? core::provider_lookup(*summary.provider) : nullptr;
  if (entry.provider != nullptr)
    entry.variant = core::provider_variant(*entry.provider, variant);
  return entry;
}

// Picks the address by precedence: a custom one, then the variant's Responses address, then its
// Chat Completions address. A custom address on an Anthropic entry is not OpenAI-compatible, so
// such an entry goes on to the variant.
std::optional<EnvEndpoint> apikey_openai_endpoint(const ApiKeyEnvEntry& entry) {
  if (entry.base_url && !is_anthropic(entry))
    return EnvEndpoint{*entry.base_url, "自定义地址 · " + *entry.base_url};
  if (entry.variant == nullptr)
    return std::nullopt;
  if (entry.variant->responses)
    return EnvEndpoint{std::string(*entry.variant->responses),
                       "Responses · " + std::string(*entry.variant->responses)};
  if (entry.variant->chat)
    return EnvEndpoint{std::string(*entry.variant->chat),
                       "Chat Completions · " + std::string(*entry.variant->chat) +
                           "（没有 Responses 入口，Codex 用不了）"};
  return std::nullopt;
}

std::optional<EnvEndpoint> apikey_anthropic_endpoint(const ApiKeyEnvEntry& entry) {
  // A custom address counts here for Anthropic entries and for those without a provider. One on
  // another known provider is used as its OpenAI address, and the variant's Anthropic address
  // applies here. An entry without a provider thus offers its custom address to both tools.
  if (entry.base_url && (entry.provider == nullptr || is_anthropic(entry)))
    return EnvEndpoint{*entry.base_url, "自定义地址 · " + *entry.base_url};
  if (entry.variant == nullptr || !entry.variant->anthropic)
    return std::nullopt;
  return EnvEndpoint{std::string(*entry.variant->anthropic),
                     "Anthropic · " + std::string(*entry.variant->anthropic)};
}

std::string apikey_provider_label(const ApiKeyEnvEntry& entry) {
  if (entry.provider == nullptr)
    return "自定义";
  std::string label(entry.provider->label);
  // The variant is named only where the provider has several to tell apart.
  if (entry.variant != nullptr && entry.provider->variants.size() > 1)
    label += " · " + std::string(entry.variant->label);
  return label;
}

// Joins the selection, ordinary variables and tool variables into one answer; entries is read
// through pointers but not changed.
EnvExport apikey_env_build(std::span<const ApiKeyEnvEntry> entries,
                           const std::optional<GroupView>& group, const ToolTargets& targets) {
  EnvExport out;
  out.group = group;
  std::vector<Selected> selected;
  // Entries of a group other than the chosen one are dropped. With group "g1", an entry in "g2" is
  // left out and an ungrouped one is kept as shared; with no group, just ungrouped entries remain.
  for (const ApiKeyEnvEntry& entry : entries) {
    if (!entry.group)
      selected.push_back({&entry, false});
    else if (group && *entry.group == group->id)
      selected.push_back({&entry, true});
  }
  collect_names(selected, out);
  // Candidates include entries with a missing, invalid or conflicting name, since a tool target is
  // exported under the tool's own variable names.
  for (const Selected& s : selected)
    out.candidates.push_back({s.entry->id, s.entry->name, apikey_provider_label(*s.entry),
                              apikey_anthropic_endpoint(*s.entry).has_value(),
                              apikey_openai_endpoint(*s.entry).has_value()});

  std::vector<EnvVar> tool_vars;
  // Both tools get a state even without a target, with Claude Code first. The pairs hold pointers,
  // so the stored ids are not copied.
  for (const auto& [tool, chosen] : {std::pair{Tool::kClaudeCode, &targets.claude_code},
                                     std::pair{Tool::kOpenai, &targets.openai}}) {
    ToolOutcome outcome = tool_outcome(tool, *chosen, selected);
    out.tools.push_back(std::move(outcome.state));
    for (EnvVar& v : outcome.vars)
      tool_vars.push_back(std::move(v));
  }
  const auto taken = [&](const std::string& env) {
    return std::any_of(tool_vars.begin(), tool_vars.end(),
                       [&](const EnvVar& v) { return v.env == env; });
  };
  // A chosen target also settles a conflict: if two keys claim OPENAI_API_KEY and one key is the
  // OpenAI target, the conflict is dropped and the target's variable is used. This must run before
  // the tool variables are appended, or they would match their own names and be erased too.
  std::erase_if(out.vars, [&](const EnvVar& v) { return taken(v.env); });
  std::erase_if(out.conflicts, [&](const EnvConflict& c) { return taken(c.env); });
  for (EnvVar& v : tool_vars)
    out.vars.push_back(std::move(v));
  return out;
}

void write_json(core::JsonWriter& w, const EnvVar& v) {
  w.begin_object();
  core::json_field_string(w, "env", v.env);
  core::json_field_string(w, "id", v.id);
  core::json_field_string(w, "name", v.name);
  core::json_field_string(w, "masked", v.masked);
  core::json_field_bool(w, "from_group", v.from_group);
  core::json_field_bool(w, "by_convention", v.by_convention);
  // Unset for variables that hold a key, so the output carries their masked form and not the key.
  core::json_field_opt_string(w, "value", v.value);
  core::json_field_opt_enum(w, "tool", v.tool);
  w.end_object();
}

void write_json(core::JsonWriter& w, const EnvConflict& c) {
  w.begin_object();
  core::json_field_string(w, "env", c.env);
  core::json_field_string_list(w, "names", c.names);
  core::json_field_bool(w, "from_group", c.from_group);
  w.end_object();
}

void write_json(core::JsonWriter& w, const EnvInvalid& i) {
  w.begin_object();
  core::json_field_string(w, "name", i.name);
  core::json_field_string(w, "env", i.env);
  w.end_object();
}

void write_json(core::JsonWriter& w, const EnvCandidate& c) {
  w.begin_object();
  core::json_field_string(w, "id", c.id);
  core::json_field_string(w, "name", c.name);
  core::json_field_string(w, "detail", c.detail);
  core::json_field_bool(w, "anthropic", c.anthropic);
  core::json_field_bool(w, "openai", c.openai);
  w.end_object();
}

// The optional members tell the cases apart: no id means no choice, and an id with an error means
// a choice that cannot be exported.
void write_json(core::JsonWriter& w, const EnvToolState& t) {
  w.begin_object();
  core::json_field_enum(w, "tool", t.tool);
  core::json_field_opt_string(w, "id", t.id);
  core::json_field_opt_string(w, "name", t.name);
  core::json_field_opt_string(w, "endpoint", t.endpoint);
  core::json_field_opt_string(w, "error", t.error);
  core::json_field_opt_string(w, "note", t.note);
  w.end_object();
}

void write_json(core::JsonWriter& w, const EnvExport& e) {
  w.begin_object();
  core::json_field_opt_record(w, "group", e.group);
  core::json_field_list(w, "vars", e.vars);
  core::json_field_list(w, "conflicts", e.conflicts);
  core::json_field_list(w, "invalid", e.invalid);
  // A bare count, because keys without a variable name are not listed under the variables,
  // conflicts or invalid names; they still appear as candidates.
  core::json_field_u64(w, "no_env", e.no_env);
  core::json_field_list(w, "candidates", e.candidates);
  core::json_field_list(w, "tools", e.tools);
  core::json_field_string(w, "shell", kExportShell);
  w.end_object();
}

}  // namespace qm::app
