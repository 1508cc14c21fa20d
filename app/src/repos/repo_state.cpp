/*
 * Tallies the outcomes of a batch and writes repository state as JSON. The writers nest: a state
 * carries its last operation, which carries its outcome, and operation names come from one lookup.
 * The write_json overloads wrap their members in an object of their own, while write_state_members
 * adds to an object that the caller has opened and will close.
 */
#include "qm/app/repos/repo_state.h"
#include "qm/core/json/json_fields.h"

namespace qm::app {

// The total grows before the kind is looked at, and the counter of that kind follows. Starting
// from zero, kUpdated, kFailed and kUpdated leave total 3, updated 2 and failed 1.
void BatchSummary::count(const RepoOutcome& outcome) {
  ++total;
  switch (outcome.kind) {
    case RepoOutcome::Kind::kUpdated:
      ++updated;
      break;
    case RepoOutcome::Kind::kUpToDate:
      ++up_to_date;
      break;
    case RepoOutcome::Kind::kFetched:
      ++fetched;
      break;
    case RepoOutcome::Kind::kCloned:
      ++cloned;
      break;
    case RepoOutcome::Kind::kLinked:
      ++linked;
      break;
    case RepoOutcome::Kind::kSkipped:
      ++skipped;
      break;
    case RepoOutcome::Kind::kFailed:
      ++failed;
      break;
  }
}

// The enumerator's value is the index into the text table, so both must keep the same order.
std::string_view op_name(Op op) {
  return wire_texts(op)[static_cast<std::size_t>(op)];
}

void write_json(core::JsonWriter& w, const GitStatus& s) {
  w.begin_object();
  core::json_field_opt_string(w, "branch", s.branch);
  core::json_field_opt_string(w, "oid", s.oid);
  core::json_field_opt_string(w, "upstream", s.upstream);
  const std::pair<const char*, std::uint32_t> counts[] = {
      {"ahead", s.ahead},       {"behind", s.behind},         {"staged", s.staged},
      {"modified", s.modified}, {"conflicted", s.conflicted}, {"untracked", s.untracked}};
  for (const auto& [name, value] : counts) {
    w.key(name);
    w.u64(value);
  }
  w.end_object();
}

void write_json(core::JsonWriter& w, const RepoOutcome& o) {
  w.begin_object();
  w.key("kind");
  w.string(gitops::outcome_kind_name(o.kind));
  // The kind decides which members follow: kUpdated has commits, kSkipped has reason and message,
  // kFailed has message, and the other kinds stop after the kind.
  if (o.kind == RepoOutcome::Kind::kUpdated) {
    w.key("commits");
    w.u64(o.commits);
  } else if (o.kind == RepoOutcome::Kind::kSkipped) {
    w.key("reason");
    w.string(gitops::skip_reason_name(o.reason));
  }
  if (o.kind == RepoOutcome::Kind::kSkipped || o.kind == RepoOutcome::Kind::kFailed) {
    w.key("message");
    w.string(o.message);
  }
  w.end_object();
}

void write_json(core::JsonWriter& w, const LastOp& last) {
  w.begin_object();
  w.key("op");
  w.string(op_name(last.op));
  w.key("outcome");
  write_json(w, last.outcome);
  w.key("at");
  w.i64(last.at);
  w.end_object();
}

// Needs an open object in the writer. Absent values of status, state, last_op, running and
// checked_at are written as null, so these keys are there even for a repository with no known
// state.
void write_state_members(core::JsonWriter& w, const RepoState& s) {
  w.key("status");
  if (s.status)
    write_json(w, *s.status);
  else
    w.null();
  w.key("state");
  if (s.state)
    w.string(gitops::dir_state_name(*s.state));
  else
    w.null();
  core::json_field_opt_string(w, "error", s.error);
  w.key("last_op");
  if (s.last_op)
    write_json(w, *s.last_op);
  else
    w.null();
  w.key("running");
  if (s.running)
    w.string(op_name(*s.running));
  else
    w.null();
  w.key("checked_at");
  if (s.checked_at)
    w.i64(*s.checked_at);
  else
    w.null();
}

void write_json(core::JsonWriter& w, const BatchProgress& p) {
  w.begin_object();
  w.key("op");
  w.string(op_name(p.op));
  w.key("total");
  w.u64(p.total);
  w.key("done");
  w.u64(p.done);
  w.key("background");
  w.boolean(p.background);
  w.end_object();
}

void write_json(core::JsonWriter& w, const BatchSummary& s) {
  w.begin_object();
  w.key("op");
  w.string(op_name(s.op));
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"total", s.total},     {"updated", s.updated}, {"up_to_date", s.up_to_date},
      {"fetched", s.fetched}, {"cloned", s.cloned},   {"linked", s.linked},
      {"skipped", s.skipped}, {"failed", s.failed}};
  for (const auto& [name, value] : counts) {
    w.key(name);
    w.u64(value);
  }
  w.end_object();
}

}  // namespace qm::app
