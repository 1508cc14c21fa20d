/*
 * Writes batch and per-repo events as JSON and sends them from copies taken under the hub lock, so
 * emit_record is called after the lock is released.
 */
#include "qm/app/repos/repo_events.h"

#include "qm/app/events/events.h"

namespace qm::app {

void write_json(core::JsonWriter& w, const RepoBatchEvent& event) {
  w.begin_object();
  w.key("progress");
  // Both members are written in every batch event, null standing for an absent one.
  if (event.progress)
    write_json(w, *event.progress);
  else
    w.null();
  w.key("summary");
  if (event.summary)
    write_json(w, *event.summary);
  else
    w.null();
  w.end_object();
}

void write_json(core::JsonWriter& w, const RepoProgressEvent& event) {
  w.begin_object();
  w.key("id");
  w.string(event.id);
  write_state_members(w, event.state);
  w.end_object();
}

void repo_batch_emit(RepoServices& repos, const std::optional<BatchSummary>& summary) {
  RepoBatchEvent event{repos.hub().locked([](RepoHubState& s) { return s.batch; }), summary};
  emit_record(repos.events(), RecordEvent::kRepoBatch, event);
}

void repo_progress_emit(RepoServices& repos, const std::string& id) {
  // Copies the state by value because the map entry may change once the lock is gone. An id
  // without an entry sends no event.
  auto state = repos.hub().locked([&](RepoHubState& s) -> std::optional<RepoState> {
    const auto it = s.states.find(id);
    if (it == s.states.end())
      return std::nullopt;
    return it->second;
  });
  if (state)
    emit_record(repos.events(), RecordEvent::kRepoProgress, RepoProgressEvent{id, *state});
}

}  // namespace qm::app
