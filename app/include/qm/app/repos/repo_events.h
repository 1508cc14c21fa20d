// app/repos/repo_events.h — the batch events: "repo-batch" {"progress","summary"} and
// "repo-progress" {"id", the six state members}, each to every window.
#pragma once

#include <optional>
#include <string>

#include "qm/app/repos/repo_services.h"
#include "qm/app/repos/repo_state.h"

namespace qm::app {

struct RepoBatchEvent {
  std::optional<BatchProgress> progress;
  std::optional<BatchSummary> summary;
};

struct RepoProgressEvent {
  std::string id;
  RepoState state;
};

void write_json(core::JsonWriter& w, const RepoBatchEvent& event);
void write_json(core::JsonWriter& w, const RepoProgressEvent& event);

// "repo-batch" with the hub's running batch (null when none) and the summary (null while the
// batch runs).
void repo_batch_emit(RepoServices& repos, const std::optional<BatchSummary>& summary);
// "repo-progress" with the repository's state, when the hub holds one.
void repo_progress_emit(RepoServices& repos, const std::string& id);

}  // namespace qm::app
