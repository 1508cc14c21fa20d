/*
 * Starts repository batches that need no selection by the user: a periodic background fetch and a
 * pull of the repositories chosen for pulling. Both load the registry, select records, plan the
 * batch and pass the plan to repo_batch_run. They return nothing, and a failed step before the run
 * simply ends the call.
 */
#include "qm/app/repos/repo_background.h"

#include <algorithm>
#include <optional>

#include "qm/app/repos/repo_batch.h"
#include "qm/app/repos/repo_paths.h"
#include "qm/gitops/git_runner.h"

namespace qm::app {

void repo_background_fetch_tick(RepoServices& repos) {
  const std::uint32_t minutes =
      repos.state().read_settings([](const Settings& s) { return s.repo_fetch_minutes; });
  // An interval of zero turns the background fetch off.
  if (minutes == 0)
    return;
  const std::int64_t now = repos.now_ms();
  const bool due = repos.hub().locked([&](RepoHubState& s) {
    if (s.foreground_runs + s.background_runs != 0)
      return false;
    // An empty optional compares below any value, so max gives the later of the two times, or
    // nothing if neither is set, and then the fetch is due at once. With 15 minutes the wait is
    // 900,000 ms: after a pass at 1,000,000 the next is due from 1,900,000.
    const std::optional<std::int64_t> last_pass = std::max(s.last_fetch_at, s.empty_fetch_pass_at);
    return !last_pass || now - *last_pass >= static_cast<std::int64_t>(minutes) * 60'000;
  });
  if (!due || !gitops::git_version().ok())
    return;
  auto records = repos.registry_load();
  if (!records.ok())
    return;
  const auto cloned = repo_select(std::move(records).value(), Op::kFetch);
  auto plan = repo_batch_plan(repos.state(), cloned, Op::kFetch,
                              repo_root_dir(repos.state(), repos.home()));
  if (!plan.ok())
    return;
  // Without jobs no batch runs, and so last_fetch_at isn't advanced. The separate time stamp makes
  // the interval count from here; otherwise each later tick would load the registry and plan
  // again.
  if (plan->jobs.empty()) {
    const std::int64_t at = repos.now_ms();
    repos.hub().locked([at](RepoHubState& s) { s.empty_fetch_pass_at = at; });
    return;
  }
  repos.log().info(kTargetRepos, "后台 fetch " + std::to_string(plan->jobs.size()) + " 个仓库");
  repo_batch_run(repos, Op::kFetch, std::move(plan->jobs), {}, true);
}

void repo_pull_all(RepoServices& repos) {
  if (!repos.require_git().ok())
    return;
  auto records = repos.registry_load();
  if (!records.ok())
    return;
  const auto chosen = repo_select(std::move(records).value(), Op::kPull);
  auto plan =
      repo_batch_plan(repos.state(), chosen, Op::kPull, repo_root_dir(repos.state(), repos.home()));
  if (!plan.ok())
    return;
  // Outcomes decided during planning are passed along, so they reach the summary and the
  // repositories' states, which the background fetch leaves out.
  repo_batch_run(repos, Op::kPull, std::move(plan->jobs), std::move(plan->decided), false);
}

}  // namespace qm::app
