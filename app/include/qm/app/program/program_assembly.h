// app/program/program_assembly.h — the program's parts, built once by every host (the desktop
// program, qm-invoke, the UI test host): the shared states and the subsystems as plain members in
// the order their workers start, every state registered in the one state registry as the
// assembly is built, the command path, and the program's threads. What differs between the hosts
// comes in as ProgramAdapters.
//
//   ProgramAssembly program(adapters, std::move(folder));   // every state registered
//   host registers what is its own (the tray, the shortcuts)  // still no thread
//   program.start();                                          // the check, then the workers
#pragma once

#include <optional>
#include <string>

#include "qm/app/about/about_services.h"
#include "qm/app/about/autostart_commands.h"
#include "qm/app/about/sync_account_removal.h"
#include "qm/app/api_keys/provider_commands.h"
#include "qm/app/command/app_handle.h"
#include "qm/app/command/dispatcher.h"
#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/files/files_subsystem.h"
#include "qm/app/program/program_adapters.h"
#include "qm/app/quota/quota_subsystem.h"
#include "qm/app/repos/repos_subsystem.h"
#include "qm/app/secrets/secrets_subsystem.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/ssh_agent/ssh_agent_subsystem.h"
#include "qm/app/ssh_files/ssh_files_subsystem.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_subsystem.h"
#include "qm/app/updater/updater_subsystem.h"
#include "qm/app/vault/vault_services.h"
#include "qm/app/webapps/webapps_subsystem.h"
#include "qm/core/util/clock.h"
#include "qm/platform/biometric_key.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/secret_clipboard.h"

namespace qm::app {

// The workers a host does not run, each for the reason the host states where it says so.
struct WorkersLeftOut {
  bool updater = false;
};

class ProgramAssembly {
 public:
  // Builds every part over the host's adapters and the opened data folder; each registers its
  // states. No thread runs yet.
  ProgramAssembly(ProgramAdapters adapters, ProgramFolder folder);
  // Stops and joins the threads, then waits for the runtime's detached jobs, before any state
  // they reach is released.
  ~ProgramAssembly();
  ProgramAssembly(const ProgramAssembly&) = delete;
  ProgramAssembly& operator=(const ProgramAssembly&) = delete;

  // Checks that every state a command takes is registered (the host's own included), then
  // starts the workers in the order of the members: the repositories' "repo-fetch" and pull-all
  // threads, "repo-secrets", "files", "quota", "updater", "sync" with "sync-events", the key-file
  // thread, and last the SSH agent in the SSH mode "agent", whose start arrives as
  // "agent-changed". Fails with the missing state's name or the text of the thread that did not
  // start (those started before it run until the thread set stops).
  std::optional<std::string> start(WorkersLeftOut left_out = {});

  StateRegistry& states() { return states_; }
  AppState& state() { return state_; }
  ChangeNotifier& notifier() { return notifier_; }
  Runtime& runtime() { return runtime_; }
  Dispatcher& dispatcher() { return dispatcher_; }
  // The program's long-lived threads; a host starts its own here too (the auto-lock watcher).
  shell::ThreadSet& threads() { return threads_; }

  FileHub& files() { return files_.hub(); }
  WebAppHub& webapps() { return webapps_.hub(); }
  AgentHub& agent_hub() { return ssh_agent_.hub(); }
  ProgramAgent& agent() { return ssh_agent_.agent(); }

 private:
  StateRegistry states_;
  AppState state_;
  Runtime runtime_;
  AppHandle handle_;
  ChangeNotifier notifier_;
  platform::UnsupportedKeyCredentials key_credentials_;
  platform::BiometricKeys biometric_;
  platform::SecretClipboard secret_clipboard_;
  // The built-in provider table behind the API-key bodies of the item commands.
  TableProviderLookup providers_;
  // Password changes, recovery and the removal of this device or the account reach the account
  // server through the sync client.
  SyncAccountServer account_server_;
  SyncAccountRemoval account_removal_;
  // The account server of a new connection or a new device's login: QM_SERVER_URL when set.
  SyncEndpoint sync_endpoint_;
  VaultServices vault_services_;
  AutostartService autostart_service_;
  // The about page's services: the wipe's steps reach the hubs through the registry when they
  // run.
  AboutServices about_;
  // What the quota readings' schedule runs on.
  SystemClock quota_clock_;

  // The subsystems, in the order their workers start.
  ReposSubsystem repos_;
  SecretsSubsystem secrets_;
  FilesSubsystem files_;
  QuotaSubsystem quota_;
  UpdaterSubsystem updater_;
  WebAppsSubsystem webapps_;
  SyncSubsystem sync_;
  SshFilesSubsystem ssh_files_;
  // After the states above, so that the agent stops before anything its connections reach is
  // released.
  SshAgentSubsystem ssh_agent_;

  Dispatcher dispatcher_;
  // Every long-lived thread; last, so that however the host ends they are stopped and joined
  // before any state they use is released.
  shell::ThreadSet threads_;
};

}  // namespace qm::app
