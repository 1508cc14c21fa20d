// app/repos/repo_subsystem.h — the repositories as the program, qm-invoke and the UI test host
// start them: the hub and the services of the repository commands, registered in the state
// registry (RepoHub, RepoSignals, RepoServices and the tray's RepoTrayFeed), and the
// "repo-fetch" thread and the tray's pull-all thread, which only the desktop program starts.
#pragma once

#include <memory>
#include <string>

#include "qm/app/repos/repo_background.h"
#include "qm/app/repos/repo_hub.h"
#include "qm/app/repos/repo_services.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/thread_set.h"

namespace qm::app {

// RepoDeps without the hub, which the subsystem owns.
struct RepoSubsystemDeps {
  AppState& state;
  StateRegistry& states;
  EventSink& events;
  ChangeNotifier& notifier;
  framework::Dialogs& dialogs;
  CommandLog& log;
  HomeSource home = account_home;
  // The client settings of the hosting listings; the test host names its server's CA here.
  gitops::HttpsOptions hosting = {};
};

class RepoSubsystem {
 public:
  explicit RepoSubsystem(RepoSubsystemDeps deps);
  RepoSubsystem(const RepoSubsystem&) = delete;
  RepoSubsystem& operator=(const RepoSubsystem&) = delete;

  RepoHub& hub() { return hub_; }
  RepoServices& services() { return services_; }

  // Starts the "repo-fetch" thread and the tray's pull-all thread in `threads`, which stops and
  // joins them at the end; fails with the thread that did not start and the system's reason.
  Result<void, shell::ThreadStartError> start_threads(shell::ThreadSet& threads,
                                                      shell::LogSink& log);

 private:
  RepoHub hub_;
  RepoServices services_;
};

}  // namespace qm::app
