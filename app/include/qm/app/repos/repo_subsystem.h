// app/repos/repo_subsystem.h — the repositories as the program, qm-invoke and the UI test host
// start them: the hub and the services of the repository commands, registered in the state
// registry (RepoHub, RepoSignals, RepoServices and the tray's RepoTrayFeed), and the
// "repo-fetch" thread, which only the desktop program starts.
#pragma once

#include <memory>
#include <string>

#include "qm/app/repos/repo_background.h"
#include "qm/app/repos/repo_hub.h"
#include "qm/app/repos/repo_services.h"
#include "qm/app/shell/log_sink.h"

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
  gitops::CurlOptions hosting = {};
};

class RepoSubsystem {
 public:
  explicit RepoSubsystem(RepoSubsystemDeps deps);
  RepoSubsystem(const RepoSubsystem&) = delete;
  RepoSubsystem& operator=(const RepoSubsystem&) = delete;

  RepoHub& hub() { return hub_; }
  RepoServices& services() { return services_; }

  // Starts the "repo-fetch" thread, which then lives as long as the program; fails with
  // "启动仓库后台线程：<system error>".
  Result<void, std::string> start_fetch_worker(shell::LogSink& log);

 private:
  RepoHub hub_;
  RepoServices services_;
};

}  // namespace qm::app
