// app/repos/repos_subsystem.h — the repositories as start-up wires them: the hub and the services
// of the repository commands, registered in the state registry (RepoHub, RepoSignals,
// RepoServices and the tray's RepoTrayFeed), and the "repo-fetch" thread and the tray's pull-all
// thread.
#pragma once

#include <memory>
#include <string>

#include "qm/app/repos/repo_background.h"
#include "qm/app/repos/repo_hub.h"
#include "qm/app/repos/repo_services.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/subsystem.h"

namespace qm::app {

// RepoDeps without the hub, which the subsystem owns.
struct ReposSubsystemDeps {
  AppState& state;
  StateRegistry& states;
  EventSink& events;
  ChangeNotifier& notifier;
  framework::Dialogs& dialogs;
  CommandLog& log;
  // Where a pass of the two threads that throws is logged; outlives the thread set.
  shell::LogSink& worker_log;
  HomeSource home = account_home;
  // The client settings of the hosting listings; the test host names its server's CA here.
  gitops::HttpsOptions hosting = {};
};

class ReposSubsystem final : public shell::Subsystem {
 public:
  // Registers RepoHub, RepoSignals, RepoServices and RepoTrayFeed.
  explicit ReposSubsystem(ReposSubsystemDeps deps);
  ReposSubsystem(const ReposSubsystem&) = delete;
  ReposSubsystem& operator=(const ReposSubsystem&) = delete;

  RepoHub& hub() { return hub_; }
  RepoServices& services() { return services_; }

  // Starts the "repo-fetch" thread, then the tray's pull-all thread.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

 private:
  RepoHub hub_;
  RepoServices services_;
  shell::LogSink& worker_log_;
};

}  // namespace qm::app
