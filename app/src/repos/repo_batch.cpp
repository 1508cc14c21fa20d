/*
 * Plans and runs clone, fetch and pull over many repositories, and reads their working-copy
 * status. repo_batch_plan sorts records into jobs and outcomes that are already decided, then
 * repo_batch_run gives both to a BatchRun. Its workers do the git work and return a JobResult,
 * which the batch's own thread applies to the shared hub state. That state is touched only under
 * the hub's lock. It holds the running mark of each repository, the counts of foreground and
 * background runs, and the progress of the latest batch.
 */
#include "qm/app/repos/repo_batch.h"

#include <algorithm>

#include "qm/app/events/events.h"
#include "qm/app/repos/host_key_prompt.h"
#include "qm/app/repos/repo_credential.h"
#include "qm/app/repos/repo_events.h"
#include "qm/app/repos/repo_guard.h"
#include "qm/app/repos/repo_paths.h"
#include "qm/core/util/fan_out.h"
#include "qm/core/vault/item_store.h"
#include "qm/gitops/clone.h"
#include "qm/gitops/path_display.h"
#include "qm/gitops/working_copy.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using gitops::SkipReason;
using Kind = RepoOutcome::Kind;

// At most this many status probes run at once.
constexpr std::size_t kProbeWorkers = 8;

// What a worker hands to the batch's own thread for one job.
struct JobResult {
  bool given_up = false;  // a background job that stepped aside for a user's batch
  // Left empty when no status was read, and then the status stored earlier is kept.
  std::optional<StatusProbe> probe;
  RepoOutcome outcome = RepoOutcome::up_to_date();
  // True only if this job set the repository's running mark. A job that found the repository busy
  // must leave the mark alone, as it belongs to another run.
  bool marked_running = false;
};

bool brings_clone(const RepoOutcome& outcome) {
  return outcome.kind == Kind::kCloned || outcome.kind == Kind::kLinked;
}

// The probe of a folder that is a working copy, from its status read.
StatusProbe probe_of_status(Result<gitops::GitStatus, gitops::GitError> status) {
  // The folder itself is fine even if git can't read its status, so the state stays kOk and the
  // failure is carried as text.
  if (!status.ok())
    return {DirState::kOk, std::nullopt, gitops::git_error_display(status.error())};
  return {DirState::kOk, std::move(status).value(), std::nullopt};
}

// Replaces all the probe's fields together, so a good read also clears the error left by an
// earlier one.
void store_probe(RepoState& state, StatusProbe probe, std::int64_t now) {
  state.state = probe.state;
  state.status = std::move(probe.status);
  state.error = std::move(probe.error);
  state.checked_at = now;
}

// One batch while it runs: its settings, its question memory, and the steps of its workers
// and of its own thread.
class BatchRun {
 public:
  BatchRun(RepoServices& repos, Op op, bool background)
      : repos_(repos), op_(op), background_(background), prompt_(repos, decisions_) {
    summary_.op = op;
  }

  // begin must come before the workers start, because it registers the run and gives it its id.
  // finish comes before the last events, so that a listener reacting to them no longer sees this
  // batch as in progress. With no jobs the fan-out is skipped, but the decided outcomes are still
  // counted and reported.
  BatchSummary run(const std::vector<BatchJob>& jobs, const std::vector<DecidedOutcome>& decided) {
    const std::uint32_t setting =
        repos_.state().read_settings([](const Settings& s) { return s.repo_concurrency; });
    begin(jobs.size(), decided);
    repo_batch_emit(repos_, std::nullopt);
    repos_.tray_sync();
    if (!jobs.empty()) {
      fan_out(
          jobs.size(), setting, TakeOrder::kAsFinished,
          [&](std::size_t index) { return work(jobs[index]); },
          [&](std::size_t index, JobResult result) {
            apply(jobs[index], std::move(result));
            return true;
          });
    }
    finish();
    repo_batch_emit(repos_, summary_);
    emit_change(repos_.events(), ChangeEvent::kReposChanged);
    repos_.tray_sync();
    if (op_ == Op::kClone && summary_.cloned + summary_.linked > 0)
      repos_.wake_secrets();
    return summary_;
  }

 private:
  void begin(std::size_t job_count, const std::vector<DecidedOutcome>& decided) {
    const std::int64_t now = repos_.now_ms();
    // Everything is registered in one locked step, so no other run can see a batch that is only
    // partly set up.
    id_ = repos_.hub().locked([&](RepoHubState& s) {
      for (const DecidedOutcome& d : decided) {
        summary_.count(d.outcome);
        repo_record_last_op(s.states[d.id], op_, d.outcome, background_, now);
      }
      if (background_) {
        ++s.background_runs;
      } else {
        ++s.foreground_runs;
        // Asks background runs already under way to step aside. With none active the flag stays
        // false, since no background finish would come to clear it.
        s.preempt_background = s.background_runs != 0;
      }
      // The total covers only the jobs that will run, not the decided outcomes. A newer batch
      // replaces the progress of an older one that is still going, which is why later updates
      // compare ids.
      s.batch = BatchProgress{++s.batch_seq, job_count, 0, op_, background_};
      return s.batch->id;
    });
  }

  // Testing and setting the mark under one lock keeps two batches from working in the same
  // repository at once. Yielding is checked first, so a background job makes way for a user's
  // batch even if its own repository is free.
  RepoAttempt try_mark(const std::string& id) {
    return repos_.hub().locked([&](RepoHubState& s) {
      if (background_ && s.preempt_background)
        return RepoAttempt::kYield;
      RepoState& state = s.states[id];
      if (state.running)
        return RepoAttempt::kBusy;
      state.running = op_;
      return RepoAttempt::kTaken;
    });
  }

  // The operation and, for fetch and pull always, for clone only when it brought a working copy,
  // the status read after it.
  void run_git(const BatchJob& job, JobResult& result) {
    const gitops::GitAuth auth{job.credential ? &*job.credential : nullptr, !background_, {}};
    switch (op_) {
      case Op::kClone:
        // Only a foreground clone gets the host-key prompt; a background one passes null and can't
        // open a dialog.
        result.outcome =
            gitops::repo_clone(job.url, job.target, auth, background_ ? nullptr : &prompt_);
        if (brings_clone(result.outcome))
          result.probe = repo_probe_status(job.target);
        return;
      case Op::kFetch: {
        gitops::FetchedCopy fetched = gitops::git_fetch_all_with_status(job.target, auth);
        result.outcome = std::move(fetched.outcome);
        // The fetch may already have read the status, and then that read is used. The folder is
        // probed separately only if it didn't.
        result.probe = fetched.status ? probe_of_status(std::move(*fetched.status))
                                      : repo_probe_status(job.target);
        return;
      }
      case Op::kPull:
        result.outcome = gitops::git_pull_ff(job.target, auth);
        result.probe = repo_probe_status(job.target);
        return;
    }
  }

  // Runs on a worker thread. It changes the shared state only through the running mark and leaves
  // the rest to apply, which receives the returned result.
  JobResult work(const BatchJob& job) {
    JobResult result;
    switch (take_repo_guard([&] { return try_mark(job.id); }, background_, repos_.clock(),
                            repos_.sleeper())) {
      case GuardOutcome::kSkipped:
        result.given_up = true;
        return result;
      case GuardOutcome::kBusy:
        result.outcome = RepoOutcome::skipped(SkipReason::kBusy, std::string(kRepoBusy));
        return result;
      case GuardOutcome::kTaken:
        break;
    }
    repo_progress_emit(repos_, job.id);
    run_git(job, result);
    result.marked_running = true;
    return result;
  }

  void apply(const BatchJob& job, JobResult result) {
    if (!result.given_up && brings_clone(result.outcome)) {
      const std::string path = gitops::path_display(job.target);
      // The path is saved before the progress events go out, so that a listener reloading the
      // registry can find the new clone. A failed save is only logged, and the clone still counts
      // as done.
      auto stored = repos_.state().with_vault([&](core::Vault& vault) {
        return core::device_local_set(vault, job.id, kRepoLocalPath, path);
      });
      if (!stored.ok())
        repos_.log().warn(kTargetRepos, "记录本地路径失败：" + stored.error().message);
    }
    const std::int64_t now = repos_.now_ms();
    repos_.hub().locked([&](RepoHubState& s) {
      // A job that gave up leaves the repository's state and the summary untouched. It still
      // advances the counter below, so that done can reach the total.
      if (!result.given_up) {
        summary_.count(result.outcome);
        RepoState& state = s.states[job.id];
        if (result.marked_running)
          state.running.reset();
        if (result.probe)
          store_probe(state, std::move(*result.probe), now);
        repo_record_last_op(state, op_, result.outcome, background_, now);
      }
      // The progress may belong to a newer batch by now, and its counter must not move for this
      // one's jobs.
      if (s.batch && s.batch->id == id_)
        ++s.batch->done;
    });
    repo_progress_emit(repos_, job.id);
    repo_batch_emit(repos_, std::nullopt);
  }

  void finish() {
    const std::int64_t now = repos_.now_ms();
    repos_.hub().locked([&](RepoHubState& s) {
      // The flag outlives the user's batch that set it and is cleared when the last background run
      // ends. If a user's batch finishes while a background fetch is still winding down, the rest
      // of that fetch's jobs go on yielding.
      if (background_) {
        if (--s.background_runs == 0)
          s.preempt_background = false;
      } else {
        --s.foreground_runs;
      }
      if (s.batch && s.batch->id == id_)
        s.batch.reset();
      // A fetch started by the user sets this time too, and so puts off the next background fetch.
      if (op_ == Op::kFetch)
        s.last_fetch_at = now;
    });
  }

  RepoServices& repos_;
  const Op op_;
  const bool background_;
  // Must stay declared before prompt_, which is constructed with a reference to it. Members are
  // built in declaration order and destroyed in reverse.
  HostDecisions decisions_;
  BatchHostKeyPrompt prompt_;
  BatchSummary summary_;
  std::uint64_t id_ = 0;
};

}  // namespace

Result<BatchPlan, CmdError> repo_batch_plan(AppState& state, const std::vector<RepoRecord>& records,
                                            Op op, const fs::path& root) {
  // The whole plan is made inside with_vault because the credentials are looked up in the vault.
  // Each record ends up in exactly one list, jobs or decided.
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<BatchPlan> {
    BatchPlan plan;
    const auto decide = [&plan](const RepoRecord& r, RepoOutcome outcome) {
      plan.decided.push_back({r.id, std::move(outcome)});
    };
    for (const RepoRecord& r : records) {
      std::optional<fs::path> target;
      if (op == Op::kClone) {
        // The target for a clone is derived from the root and the record; fetch and pull use the
        // path saved for this device and ignore the root.
        target = repo_clone_target(root, r);
        if (!target) {
          decide(r, RepoOutcome::failed("仓库名称无法用作目录名"));
          continue;
        }
        if (r.url.empty()) {
          decide(r, RepoOutcome::failed("没有远程地址"));
          continue;
        }
      } else {
        if (!r.local_path) {
          decide(r, RepoOutcome::skipped(SkipReason::kNotCloned, "本机还没有 clone"));
          continue;
        }
        target = fs::path(*r.local_path);
        // A relative path would name a folder below whatever the program's folder is.
        if (!target->is_absolute()) {
          decide(r, RepoOutcome::skipped(SkipReason::kMissing, "本地路径不存在：" + *r.local_path));
          continue;
        }
      }
      plan.jobs.push_back(
          {r.id, r.url, std::move(*target), repo_https_credential(vault, r.url, r.auth_ref)});
    }
    return plan;
  });
}

BatchSummary repo_batch_run(RepoServices& repos, Op op, std::vector<BatchJob> jobs,
                            std::vector<DecidedOutcome> decided, bool background) {
  BatchRun run(repos, op, background);
  return run.run(jobs, decided);
}

void repo_record_last_op(RepoState& state, Op op, const RepoOutcome& outcome, bool background,
                         std::int64_t now) {
  // A successful background run doesn't replace the result of a clone or pull: after a failed
  // pull, a good background fetch leaves that failure visible. A background run that failed or was
  // skipped does replace it, and so does any foreground run.
  const bool success = outcome.kind != Kind::kSkipped && outcome.kind != Kind::kFailed;
  if (background && success && state.last_op && state.last_op->op != Op::kFetch)
    return;
  state.last_op = LastOp{op, outcome, now};
}

StatusProbe repo_probe_status(const fs::path& folder) {
  // A relative path counts as missing without a look at the disk, in line with the planning step,
  // which refuses it too.
  if (!folder.is_absolute())
    return {DirState::kMissing, std::nullopt, std::nullopt};
  const DirState state = gitops::repo_dir_state(folder);
  if (state != DirState::kOk)
    return {state, std::nullopt, std::nullopt};
  return probe_of_status(gitops::git_status_read(folder));
}

// Records without a local path are not probed and keep their stored state. Each result is stored
// under its own short lock as it arrives, so the hub isn't blocked while git runs. The change
// event is sent once at the end, even if there was nothing to probe.
void repo_status_refresh(RepoServices& repos, const std::vector<RepoRecord>& records) {
  struct Probe {
    std::string id;
    fs::path path;
  };
  std::vector<Probe> probes;
  for (const RepoRecord& r : records)
    if (r.local_path)
      probes.push_back({r.id, fs::path(*r.local_path)});
  fan_out(
      probes.size(), kProbeWorkers, TakeOrder::kAsFinished,
      [&](std::size_t index) { return repo_probe_status(probes[index].path); },
      [&](std::size_t index, StatusProbe probe) {
        const std::int64_t now = repos.now_ms();
        repos.hub().locked([&](RepoHubState& s) {
          store_probe(s.states[probes[index].id], std::move(probe), now);
        });
        return true;
      });
  emit_change(repos.events(), ChangeEvent::kReposChanged);
  repos.tray_sync();
}

}  // namespace qm::app
