/*
 * Carries out the user's choices on how SSH keys are served: the mode, the agent's entry in the
 * ssh config and the group of keys on offer. A change of mode or group is saved in the settings
 * first, and then the agent, the key cache and the key files are brought in line with it. The
 * group menu and the group command share one path, so both have the same effects.
 */
#include "qm/app/ssh_agent/mode_commands.h"

#include "qm/app/command/state_registry.h"
#include "qm/app/events/events.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/items/group_items.h"
#include "qm/app/ssh_agent/agent_cache.h"
#include "qm/app/ssh_agent/agent_setup.h"
#include "qm/app/ssh_agent/program_agent.h"
#include "qm/app/ssh_files/key_files_hub.h"

namespace qm::app {

Result<std::vector<std::string>, CmdError> ssh_set_mode(AppState& state, SshServices& ssh,
                                                        SshMode mode) {
  const SshMode previous = state.read_settings([](const Settings& s) { return s.ssh_mode; });
  if (previous == mode)
    return std::vector<std::string>();
  // When saving fails the function returns here, before any service was touched.
  QM_TRY(state.with_settings([mode](Settings& s) { s.ssh_mode = mode; }));
  if (mode == SshMode::kAgent) {
    ssh.agent.start();
    ssh.cache.schedule_save();
  } else {
    ssh.agent.stop();
    ssh.cache.remove();
  }
  std::vector<std::string> problems;
  // Runs after the new mode is saved, because a file write still under way checks the mode before
  // it touches the disk. What could not be put back is returned as text and does not undo the
  // switch.
  if (previous == SshMode::kFiles)
    problems = ssh.files.restore();
  if (mode == SshMode::kFiles)
    ssh.files.wake();
  emit_change(ssh.events, ChangeEvent::kAgentChanged);
  return problems;
}

Result<Nothing, CmdError> ssh_agent_setup(SshServices& ssh) {
  QM_TRY_ASSIGN(const std::filesystem::path dir, ssh_dir(ssh.home));
  QM_TRY(agent_setup_write(dir, ssh.agent.socket_path()));
  emit_change(ssh.events, ChangeEvent::kAgentChanged);
  return Nothing{};
}

Result<void, CmdError> ssh_apply_key_group(AppState& state, SshServices& ssh,
                                           std::optional<std::string> group_id) {
  // An empty id means no group, so it is stored as nullopt.
  if (group_id && group_id->empty())
    group_id.reset();
  QM_TRY(state.with_settings([&group_id](Settings& s) { s.ssh_key_group = group_id; }));
  if (auto* tray = ssh.states.find<TraySignals>())
    tray->refresh();
  ssh.files.wake();
  ssh.cache.schedule_save();
  emit_change(ssh.events, ChangeEvent::kAgentChanged);
  return {};
}

Result<Nothing, CmdError> ssh_set_group(AppState& state, SshServices& ssh,
                                        std::optional<std::string> id) {
  QM_TRY(ssh_apply_key_group(state, ssh, std::move(id)));
  return Nothing{};
}

std::optional<KeyGroupMenu> SshKeyGroups::key_group_menu() {
  // The settings mutex is released before the vault mutex is taken.
  const auto selection = state_.read_settings([](const Settings& s) { return s.ssh_key_group; });
  auto groups = state_.with_vault(
      [](core::Vault& vault) { return groups_of_kind(vault, GroupKind::kSshKey); });
  if (!groups.ok() || groups->empty())
    return std::nullopt;
  KeyGroupMenu menu;
  for (GroupView& g : *groups) {
    // Compared before the id is moved out below. A selection that matches no group marks none.
    if (selection && g.id == *selection)
      menu.selected = g.id;
    menu.groups.push_back({std::move(g.id), std::move(g.name)});
  }
  return menu;
}

Result<void, CmdError> SshKeyGroups::apply_key_group(std::optional<std::string> group_id) {
  QM_TRY(ssh_apply_key_group(state_, ssh_, std::move(group_id)));
  return {};
}

}  // namespace qm::app
