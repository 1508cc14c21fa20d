/*
 * Gathers the agent's state into one value, writes that value as JSON and restarts the agent.
 * ssh_agent_info reads the settings, the listener, the hub, the offered keys and the setup check
 * one after another and not under a common lock, so the parts can stem from slightly different
 * moments. write_json then works from the gathered value alone.
 */
#include "qm/app/ssh_agent/agent_info.h"

#include "qm/app/ssh/offered_keys.h"
#include "qm/app/ssh_agent/agent_cache.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/ssh_agent/program_agent.h"
#include "qm/core/json/json_fields.h"

namespace qm::app {
namespace {

std::string_view mode_text(SshMode mode) {
  // The mode's numeric value is the index, so the texts must stay in the order of the enum.
  return wire_texts(mode)[static_cast<std::size_t>(mode)];
}

}  // namespace

void write_json(core::JsonWriter& w, const AgentInfo& r) {
  w.begin_object();
  core::json_field_string(w, "mode", mode_text(r.mode));
  core::json_field_bool(w, "running", r.running);
  core::json_field_opt_string(w, "error", r.error);
  core::json_field_bool(w, "service_conflict", r.service_conflict);
  core::json_field_string(w, "endpoint", r.endpoint);
  core::json_field_string(w, "platform", "unix");
  w.key("setup");
  write_json(w, r.setup);
  w.key("group");
  // An absent group, cache or file status is written as null, so its key is present in every
  // object.
  if (r.group) {
    w.begin_object();
    core::json_field_string(w, "id", r.group->id);
    core::json_field_string(w, "name", r.group->name);
    w.end_object();
  } else {
    w.null();
  }
  w.key("offered");
  w.begin_array();
  for (const OfferedKeyView& k : r.offered) {
    w.begin_object();
    core::json_field_string(w, "id", k.id);
    core::json_field_string(w, "name", k.name);
    core::json_field_string(w, "fingerprint", k.fingerprint);
    core::json_field_bool(w, "from_group", k.from_group);
    core::json_field_bool(w, "confirm", k.confirm);
    w.end_object();
  }
  w.end_array();
  core::json_field_bool(w, "too_many", r.too_many);
  w.key("recent");
  w.begin_array();
  for (const AgentLogEntry& e : r.recent)
    write_json(w, e);
  w.end_array();
  core::json_field_bool(w, "persist", r.persist);
  w.key("cache");
  if (r.cache) {
    w.begin_object();
    w.key("count");
    w.u64(r.cache->count);
    w.key("saved_at");
    w.i64(r.cache->saved_at);
    w.end_object();
  } else {
    w.null();
  }
  w.key("files");
  if (r.files)
    write_json(w, *r.files);
  else
    w.null();
  w.end_object();
}

AgentInfo ssh_agent_info(AppState& state, SshServices& ssh) {
  AgentInfo info;
  std::tie(info.mode, info.persist) = state.read_settings(
      [](const Settings& s) { return std::pair(s.ssh_mode, s.ssh_agent_persist); });
  // Taken once, so that running, error and service_conflict belong to the same moment.
  const ssh::AgentStatus status = ssh.agent.status();
  info.running = status.running;
  info.error = status.error;
  info.service_conflict = status.service_conflict;
  info.endpoint = ssh.agent.socket_path().string();
  info.recent = ssh.hub.recent();
  // If this read fails, the group and the offered list stay empty and the rest is still reported.
  if (auto offered = ssh_offered_keys(state); offered.ok()) {
    info.group = offered->group;
    for (const ssh::OfferedKey& k : offered->keys)
      info.offered.push_back({k.id, k.name, k.fingerprint, k.from_group, k.confirm});
  }
  // Reaching the limit exactly already counts as too many.
  info.too_many = info.offered.size() >= kTooManyOffered;
  auto dir = ssh_dir(ssh.home);
  // A missing home folder is passed on as nullopt and does not end the call.
  info.setup = agent_setup_check(dir.ok() ? std::optional(std::move(dir).value()) : std::nullopt,
                                 ssh.agent.socket_path());
  if (info.mode == SshMode::kFiles)
    info.files = ssh.files.status();
  // info() sees only what is in memory, so load() has to run first; its own result is not needed.
  if (info.mode == SshMode::kAgent && info.persist) {
    (void)ssh.cache.load();
    if (const auto cached = ssh.cache.info())
      info.cache = AgentCacheInfo{cached->first, cached->second};
  }
  return info;
}

Nothing ssh_agent_restart(SshServices& ssh) {
  ssh.agent.stop();
  ssh.agent.start();
  // The answer waits for the new listener's outcome, so that what is read next is its outcome:
  // with the socket's path held by another program the agent stays down with its start error.
  (void)ssh.agent.wait_started();
  return {};
}

}  // namespace qm::app
