#include "qm/app/settings/settings_remap.h"

#include <optional>

namespace qm::app {
namespace {

std::optional<std::string> mapped(const std::optional<std::string>& id,
                                  const std::map<std::string, std::string>& id_map) {
  if (!id)
    return std::nullopt;
  const auto it = id_map.find(*id);
  if (it == id_map.end())
    return std::nullopt;
  return it->second;
}

}  // namespace

void settings_remap_vault_refs(Settings& settings,
                               const std::map<std::string, std::string>& id_map) {
  settings.biometric_enabled = false;
  settings.biometric_pending = false;
  settings.api_key_group = mapped(settings.api_key_group, id_map);
  settings.ssh_key_group = mapped(settings.ssh_key_group, id_map);
  std::map<std::string, ToolTargets> targets;
  // The old keys come in ascending order, so a later old group overwrites an earlier one that
  // arrives at the same new group.
  for (const auto& [old_key, tools] : settings.api_key_targets) {
    std::string new_key;
    if (!old_key.empty()) {
      const auto it = id_map.find(old_key);
      if (it == id_map.end())
        continue;
      new_key = it->second;
    }
    targets.insert_or_assign(std::move(new_key), ToolTargets{mapped(tools.claude_code, id_map),
                                                             mapped(tools.openai, id_map)});
  }
  settings.api_key_targets = std::move(targets);
}

}  // namespace qm::app
