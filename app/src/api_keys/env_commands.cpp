/*
 * Gathers the API keys, the chosen group and the tool targets, and turns them into shell export
 * lines. The commands share apikey_env_context, and the two that need variables pass its result to
 * apikey_env_build, which works on metadata and masked text. Real keys enter the output in a
 * second vault visit, made only when copying and after conflicts have been ruled out. Setting a
 * target uses the same context to find which group the choice belongs to.
 */
#include "qm/app/api_keys/env_commands.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "qm/app/api_keys/shell_export.h"
#include "qm/core/util/secure_memory.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

// Everything apikey_env_build needs, copied out of the vault and settings so that it can be used
// after both are released.
struct EnvContext {
  std::vector<ApiKeyEnvEntry> entries;
  std::optional<GroupView> group;
  ToolTargets targets;
};

// The share of the context that is read inside the vault callback; the targets come from settings
// and are added later.
struct EnvVaultPart {
  std::vector<ApiKeyEnvEntry> entries;
  std::optional<GroupView> group;
};

// The export reads only metadata of a body; its key is overwritten before the body is freed.
void wipe_key_member(nlohmann::json& body) {
  if (!body.is_object())
    return;
  const auto key = body.find("key");
  if (key == body.end() || !key->is_string())
    return;
  // The reference reaches the string inside the JSON body; a copy would be overwritten while the
  // original kept the key.
  std::string& text = key->get_ref<std::string&>();
  secure_zero(text.data(), text.size());
}

// Pairs each API key summary with its full item, since the variable name, variant and address are
// in the body. One unreadable item fails the whole list.
core::DbResult<std::vector<ApiKeyEnvEntry>> apikey_env_entries(core::Vault& vault,
                                                               std::span<const GroupView> groups) {
  QM_TRY_ASSIGN(const core::SummaryList summaries,
                core::vault_list_summaries(vault, core::ItemType::kApiKey));
  std::vector<ApiKeyEnvEntry> entries;
  entries.reserve(summaries.size());
  for (const core::ItemSummary& summary : summaries) {
    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, summary.id));
    entries.push_back(apikey_env_entry(summary, item.body, groups));
    // The entry has been built by now, and it takes no text from the key member.
    wipe_key_member(item.body);
  }
  return entries;
}

Result<EnvContext, CmdError> apikey_env_context(AppState& state) {
  // Settings are copied out first, so the settings and vault callbacks are not nested.
  const auto settings = state.read_settings([](const Settings& s) {
    return std::pair{s.api_key_group, s.api_key_targets};
  });
  // Named references, not a structured binding: clang 14 cannot capture one in the callback below.
  const auto& group_setting = settings.first;
  const auto& all_targets = settings.second;
  QM_TRY_ASSIGN(
      EnvVaultPart part, state.with_vault([&](core::Vault& vault) -> core::DbResult<EnvVaultPart> {
        QM_TRY_ASSIGN(std::vector<GroupView> groups, groups_of_kind(vault, GroupKind::kApiKey));
        EnvVaultPart part;
        // A stored group that no longer exists is not an error: the group stays unset and the
        // export falls back to shared keys.
        if (group_setting) {
          const auto found = std::find_if(groups.begin(), groups.end(), [&](const GroupView& g) {
            return g.id == *group_setting;
          });
          if (found != groups.end())
            part.group = *found;
        }
        QM_TRY_ASSIGN(part.entries, apikey_env_entries(vault, groups));
        return part;
      }));
  EnvContext context{std::move(part.entries), std::move(part.group), {}};
  // Targets are kept per group, with an empty string as the key when there is no group.
  // apikey_set_target builds its key the same way, and the two must stay in step.
  const auto stored = all_targets.find(context.group ? context.group->id : std::string());
  if (stored != all_targets.end())
    context.targets = stored->second;
  return context;
}

CmdError conflict_error(const std::vector<EnvConflict>& conflicts) {
  std::string names;
  for (const EnvConflict& c : conflicts) {
    if (!names.empty())
      names += "、";
    names += c.env;
  }
  return CmdError::with_detail(ErrorCode::kConflict, "这些变量名有多个 Key，先处理：", names);
}

// The lines of every variable, each key read from its item only for the moment it is written.
Result<SecretString, CmdError> with_vault_apikey_env_values(AppState& state,
                                                            const std::vector<EnvVar>& vars) {
  // A variable with a literal value, such as a base address, is written as it stands; one without
  // is a key to be fetched by item id. If a fetch fails no text is returned, so a partial export
  // never reaches the clipboard.
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<SecretString> {
    SecretString text;
    for (const EnvVar& v : vars) {
      if (v.value) {
        append_shell_export(text, v.env, *v.value);
        continue;
      }
      QM_TRY_ASSIGN(const SecretString key, core::vault_get_item_field(vault, v.id, "key"));
      append_shell_export(text, v.env, key.view());
    }
    return text;
  });
}

}  // namespace

Result<EnvExport, CmdError> apikey_env(AppState& state) {
  QM_TRY_ASSIGN(const EnvContext context, apikey_env_context(state));
  return apikey_env_build(context.entries, context.group, context.targets);
}

Result<std::uint64_t, CmdError> apikey_copy_env(AppState& state, VaultServices& services) {
  QM_TRY_ASSIGN(const EnvContext context, apikey_env_context(state));
  const EnvExport exported = apikey_env_build(context.entries, context.group, context.targets);
  // Conflicts block the copy because no single key could be chosen for the name. Invalid names do
  // not block it; they are just left out of the variables.
  if (!exported.conflicts.empty())
    return conflict_error(exported.conflicts);
  if (exported.vars.empty())
    return CmdError{ErrorCode::kBadRequest, "没有可以导出的变量"};
  const std::uint32_t delay =
      state.read_settings([](const Settings& s) { return s.clipboard_clear_secs; });
  // This is a separate visit to the vault, so an item deleted since the context was read makes the
  // command fail here.
  QM_TRY_ASSIGN(SecretString text, with_vault_apikey_env_values(state, exported.vars));
  auto copied = services.clipboard.copy_secret(std::move(text), std::chrono::seconds(delay));
  if (!copied.ok())
    return CmdError::with_detail(ErrorCode::kClipboard, "写入剪贴板失败：", copied.error().text);
  // The count covers ordinary and tool variables, including those exported as empty.
  return static_cast<std::uint64_t>(exported.vars.size());
}

Result<Nothing, CmdError> apikey_set_target(AppState& state, Tool tool,
                                            std::optional<std::string> id) {
  // Read to settle the effective group, so a choice made while the stored group is gone is saved
  // under no group. The id is not checked against the entries; the export reports a target it
  // cannot find.
  QM_TRY_ASSIGN(const EnvContext context, apikey_env_context(state));
  const std::string group_key = context.group ? context.group->id : std::string();
  // An empty id means the same as none: clear the target.
  if (id && id->empty())
    id.reset();
  auto saved = state.with_settings([&](Settings& s) {
    // operator[] creates the group's entry even when a target is being cleared. If "g1" then has
    // neither target, the sweep below removes it again. The id is moved, so this callback is good
    // for one run.
    ToolTargets& targets = s.api_key_targets[group_key];
    (tool == Tool::kClaudeCode ? targets.claude_code : targets.openai) = std::move(id);
    const auto blank = [](const std::optional<std::string>& t) { return !t || t->empty(); };
    std::erase_if(s.api_key_targets, [&](const auto& entry) {
      return blank(entry.second.claude_code) && blank(entry.second.openai);
    });
  });
  // The state's answer already reads "保存设置失败：" and the cause; this command's code is "io".
  if (!saved.ok())
    return CmdError{ErrorCode::kIo, std::move(saved).error().message};
  return Nothing{};
}

}  // namespace qm::app
