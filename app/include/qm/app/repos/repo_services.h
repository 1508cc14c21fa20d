// app/repos/repo_services.h — what the repository commands, batches and background passes
// reach: the shared states, the hub, the windows' events and dialogs, the home folder and the
// clocks. Start-up makes one and registers it as itself and as the tray's repository feed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/repos/repo_hub.h"
#include "qm/app/repos/repo_records.h"
#include "qm/app/shell/sleeper.h"
#include "qm/app/ssh/ssh_dir.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/core/result.h"
#include "qm/core/util/clock.h"
#include "qm/framework/dialogs.h"
#include "qm/gitops/http_transport.h"

namespace qm::app {

inline constexpr std::string_view kTargetRepos = "quivermarsh_lib::repos";

struct RepoDeps {
  AppState& state;
  RepoHub& hub;
  EventSink& events;
  ChangeNotifier& notifier;
  // Where the tray and the secret-file thread are found when a batch ends.
  const StateRegistry& states;
  framework::Dialogs& dialogs;
  CommandLog& log;
  HomeSource home = account_home;
  // The wall time of the records and the monotonic time of the foreground batches' busy wait;
  // the state's clock unless a test gives another.
  const Clock* clock = nullptr;
  // The busy wait's sleep; the real one unless a test gives another.
  shell::Sleeper* sleeper = nullptr;
  // The client settings of the hosting listings; the tests point the hosts at their fixture.
  gitops::HttpsOptions hosting = {};
};

class RepoServices final : public RepoTrayFeed {
 public:
  explicit RepoServices(RepoDeps deps);

  AppState& state() { return deps_.state; }
  RepoHub& hub() { return deps_.hub; }
  EventSink& events() { return deps_.events; }
  ChangeNotifier& notifier() { return deps_.notifier; }
  const gitops::HttpsOptions& hosting() const { return deps_.hosting; }
  framework::Dialogs& dialogs() { return deps_.dialogs; }
  CommandLog& log() { return deps_.log; }
  const HomeSource& home() const { return deps_.home; }
  const Clock& clock() const { return deps_.clock ? *deps_.clock : deps_.state.clock(); }
  // Milliseconds since the Unix epoch, by clock().
  std::int64_t now_ms() const { return clock().wall_ms(); }
  shell::Sleeper& sleeper() { return *deps_.sleeper; }

  // The tray's refresh after a change of the update count or the busy flag.
  void tray_sync();
  // Asks the "repo-secrets" thread for a pass, when it runs.
  void wake_secrets();

  // Every repository record, after the conversion of old group names (announced as
  // "items-changed" when it stored anything); refreshes the hub's hidden set.
  Result<std::vector<RepoRecord>, CmdError> registry_load();
  // git's version, or "git_missing" with the failure's text.
  Result<void, CmdError> require_git();

  // RepoTrayFeed.
  std::uint64_t update_count() override { return deps_.hub.update_count(); }
  bool is_busy() override { return deps_.hub.is_busy(); }
  // Wakes the pull-all thread.
  void pull_all_spawn() override { deps_.hub.wake_pull(); }

 private:
  RepoDeps deps_;
  shell::ThreadSleeper thread_sleeper_;
};

}  // namespace qm::app
