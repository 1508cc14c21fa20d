// app/repos/repo_state.h — what the repository hub knows of each repository on this device and
// of the running batch, and how those records are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm/app/repos/repo_vocabulary.h"
#include "qm/core/json/json_writer.h"
#include "qm/gitops/git_status.h"
#include "qm/gitops/repo_outcome.h"
#include "qm/gitops/working_copy.h"

namespace qm::app {

using gitops::DirState;
using gitops::GitStatus;
using gitops::RepoOutcome;

struct LastOp {
  Op op = Op::kFetch;
  RepoOutcome outcome;
  std::int64_t at = 0;
};

// One repository's live state; written as six flat members into the record that carries it.
struct RepoState {
  std::optional<GitStatus> status;
  std::optional<DirState> state;
  std::optional<std::string> error;
  std::optional<LastOp> last_op;
  std::optional<Op> running;
  std::optional<std::int64_t> checked_at;
};

struct BatchProgress {
  std::uint64_t id = 0;  // not written
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  Op op = Op::kFetch;
  bool background = false;
};

struct BatchSummary {
  Op op = Op::kFetch;
  std::uint64_t total = 0;
  std::uint64_t updated = 0;
  std::uint64_t up_to_date = 0;
  std::uint64_t fetched = 0;
  std::uint64_t cloned = 0;
  std::uint64_t linked = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;

  // Counts one outcome in the total and under its kind.
  void count(const RepoOutcome& outcome);
  friend bool operator==(const BatchSummary&, const BatchSummary&) = default;
};

// "clone", "pull", "fetch".
std::string_view op_name(Op op);

void write_json(core::JsonWriter& w, const GitStatus& status);
void write_json(core::JsonWriter& w, const RepoOutcome& outcome);
void write_json(core::JsonWriter& w, const LastOp& last_op);
// The six members "status", "state", "error", "last_op", "running", "checked_at" into the
// object being written.
void write_state_members(core::JsonWriter& w, const RepoState& state);
void write_json(core::JsonWriter& w, const BatchProgress& progress);
void write_json(core::JsonWriter& w, const BatchSummary& summary);

}  // namespace qm::app
