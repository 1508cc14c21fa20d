// gitops/repo_outcome.h — what one clone, fetch or pull did to one repository.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "qm/gitops/git_error.h"
#include "qm/gitops/git_runner.h"

namespace qm::gitops {

// The order is the code and is kept stable.
enum class SkipReason : std::uint8_t {
  kDirty = 0,
  kDiverged = 1,
  kDetached = 2,
  kNoUpstream = 3,
  kMissing = 4,
  kNotRepo = 5,
  kTargetNotEmpty = 6,
  kBusy = 7,
  kNotCloned = 8,
};

// The name written for the reason: "dirty", "diverged", ... "not_cloned".
std::string_view skip_reason_name(SkipReason reason);

struct RepoOutcome {
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kUpdated = 0,
    kUpToDate = 1,
    kFetched = 2,
    kCloned = 3,
    kLinked = 4,
    kSkipped = 5,
    kFailed = 6,
  };

  Kind kind;
  std::uint32_t commits = 0;               // kUpdated
  SkipReason reason = SkipReason::kDirty;  // kSkipped
  std::string message;                     // kSkipped, kFailed

  static RepoOutcome updated(std::uint32_t commits) { return {Kind::kUpdated, commits, {}, {}}; }
  static RepoOutcome up_to_date() { return {Kind::kUpToDate, 0, {}, {}}; }
  static RepoOutcome fetched() { return {Kind::kFetched, 0, {}, {}}; }
  static RepoOutcome cloned() { return {Kind::kCloned, 0, {}, {}}; }
  static RepoOutcome linked() { return {Kind::kLinked, 0, {}, {}}; }
  static RepoOutcome skipped(SkipReason reason, std::string message) {
    return {Kind::kSkipped, 0, reason, std::move(message)};
  }
  static RepoOutcome failed(std::string message) {
    return {Kind::kFailed, 0, {}, std::move(message)};
  }

  friend bool operator==(const RepoOutcome&, const RepoOutcome&) = default;
};

// The name written as the outcome's "kind": "updated", "up_to_date", ... "failed".
std::string_view outcome_kind_name(RepoOutcome::Kind kind);

// The failed outcome carrying the error's display text.
RepoOutcome repo_outcome_failed(const GitError& error);

// What a batch gives to clone, fetch and pull.
struct GitAuth {
  const HttpsCredential* credential = nullptr;
  bool interactive = false;
  std::stop_token stop;
};

}  // namespace qm::gitops
