// gitops/repo_outcome.cpp — names of outcomes and skip reasons.
#include "qm/gitops/repo_outcome.h"

namespace qm::gitops {

// Gives each skip reason and outcome kind a fixed lower-case name and turns a git error into a
// failed outcome. The returned names view string literals, so they stay valid for the whole run.
std::string_view skip_reason_name(SkipReason reason) {
  switch (reason) {
    case SkipReason::kDirty:
      return "dirty";
    case SkipReason::kDiverged:
      return "diverged";
    case SkipReason::kDetached:
      return "detached";
    case SkipReason::kNoUpstream:
      return "no_upstream";
    case SkipReason::kMissing:
      return "missing";
    case SkipReason::kNotRepo:
      return "not_repo";
    case SkipReason::kTargetNotEmpty:
      return "target_not_empty";
    case SkipReason::kBusy:
      return "busy";
    case SkipReason::kNotCloned:
      return "not_cloned";
  }
  // Reached only by a value that matches no case, such as an integer cast to the enum; the name is
  // then empty.
  return {};
}

std::string_view outcome_kind_name(RepoOutcome::Kind kind) {
  switch (kind) {
    case RepoOutcome::Kind::kUpdated:
      return "updated";
    case RepoOutcome::Kind::kUpToDate:
      return "up_to_date";
    case RepoOutcome::Kind::kFetched:
      return "fetched";
    case RepoOutcome::Kind::kCloned:
      return "cloned";
    case RepoOutcome::Kind::kLinked:
      return "linked";
    case RepoOutcome::Kind::kSkipped:
      return "skipped";
    case RepoOutcome::Kind::kFailed:
      return "failed";
  }
  return {};
}

// Only the display text enters the outcome; the error's kind and code are not passed on as values.
RepoOutcome repo_outcome_failed(const GitError& error) {
  return RepoOutcome::failed(git_error_display(error));
}

}  // namespace qm::gitops
