/*
 * Builds the whole program from a set of adapters and a data folder, starts its workers and shuts
 * them down. The constructor wires the shared state, the runtime and the subsystems together, then
 * registers the shared services by type in states_, where commands find them. start checks that
 * every state the command table needs is registered before it starts any subsystem. The destructor
 * stops the threads and drains the runtime while all members still exist.
 */
#include "qm/app/program/program_assembly.h"

#include <unistd.h>

#include <array>
#include <utility>

#include "qm/app/about/program_wipe_steps.h"
#include "qm/app/command/state_check.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/table/program_commands.h"
#include "qm/gitops/child_registry.h"

namespace qm::app {
namespace {

// The host's part in an installation, with the vault locked before the new program starts.
UpdateInstallHooks locking_first(UpdateInstallHooks hooks, ChangeNotifier& notifier) {
  // The hook holds the notifier by reference, so the notifier has to outlive whatever keeps these
  // hooks. Any lock hook set by the host is replaced.
  hooks.lock_vault_now = [&notifier] { notifier.lock_vault_now(); };
  // The id of the running process itself, also written over whatever the host supplied.
  hooks.pid = static_cast<long>(::getpid());
  return hooks;
}

}  // namespace

// C++ initialises members in the order the class declares them, not in the order of this list. A
// part that uses another while being built needs it declared earlier: ssh_agent_ calls
// ssh_files_.hub(), so ssh_files_ must come first. The adapters arrive by value, and the movable
// ones, such as git_hosting and update_config, are each moved into a single subsystem and must not
// be read again afterwards.
ProgramAssembly::ProgramAssembly(ProgramAdapters a, ProgramFolder folder)
    : state_(std::move(folder.data_dir), std::move(folder.vault), std::move(folder.settings)),
      runtime_(a.task_threads, a.blocking_threads),
      handle_(a.shell, a.events),
      notifier_(state_, a.events, states_),
      biometric_(key_credentials_),
      secret_clipboard_(a.clipboard, a.timers),
      account_server_(a.keystore),
      account_removal_(a.keystore),
      sync_endpoint_(program_sync_endpoint()),
      vault_services_{a.keystore,      biometric_, secret_clipboard_,
                      notifier_,       a.events,   runtime_,
                      account_server_, a.log,      states_},
      autostart_service_{a.autostart, a.log},
      about_{a.log_dir,       a.spawner,    a.keystore,
             biometric_,      a.worker_log, program_wipe_steps(states_),
             account_removal_},
      repos_({.state = state_,
              .states = states_,
              .events = a.events,
              .notifier = notifier_,
              .dialogs = a.dialogs,
              .log = a.log,
              .worker_log = a.worker_log,
              .home = a.home,
              .hosting = std::move(a.git_hosting)}),
      secrets_({.state = state_,
                .events = a.events,
                .notifier = notifier_,
                .worker_log = a.worker_log,
                .states = states_}),
      files_({.state = state_,
              .events = a.events,
              .log = a.log,
              .worker_log = a.worker_log,
              .keystore = a.keystore,
              .network = a.network_cost,
              .states = states_,
              .close_preview = std::move(a.close_preview)}),
      quota_({.state = state_,
              .events = a.events,
              .notifier = a.notifier,
              .log = a.log,
              .worker_log = a.worker_log,
              .states = states_,
              .env = a.quota_env,
              .clock = quota_clock_,
              .transports = a.quota_transports}),
      updater_({.state = state_,
                .events = a.events,
                .notifier = a.notifier,
                .log = a.log,
                .worker_log = a.worker_log,
                .spawner = a.spawner,
                .states = states_,
                .runtime = runtime_,
                .config = std::move(a.update_config),
                .hooks = locking_first(std::move(a.update_hooks), notifier_)}),
      webapps_({.state = state_,
                .events = a.events,
                .shell = a.shell,
                .surface = a.webapp_surface,
                .log = a.log,
                .states = states_}),
      sync_({.state = state_,
             .keystore = a.keystore,
             .events = a.events,
             .states = states_,
             .worker_log = a.worker_log}),
      ssh_files_({.state = state_,
                  .states = states_,
                  .events = a.events,
                  .log = a.log,
                  .worker_log = a.worker_log,
                  .home = a.home}),
      ssh_agent_(
          {.state = state_,
           .states = states_,
           .events = a.events,
           .windows = a.agent_windows,
           .keystore = a.keystore,
           .runtime = runtime_,
           .log = a.log,
           .notifier = notifier_,
           .clipboard = a.clipboard,
           .spawner = a.spawner,
           .dialogs = a.dialogs,
           .key_files = ssh_files_.hub(),
           .home = a.home,
           .socket_path = std::move(a.agent_socket),
           .tracked_child =
               [](std::uint32_t pid) { return gitops::is_own_child(static_cast<pid_t>(pid)); }}),
      dispatcher_(program_commands(), CommandContext{handle_, states_, runtime_}) {
  // The shared states beside those each subsystem registered as it was built.
  states_.manage<AppState>(state_);
  // Each call names the type explicitly, because that type is the key under which the object is
  // looked up. A state left out here that a command needs makes start fail with its name or
  // description.
  states_.manage<ChangeNotifier>(notifier_);
  states_.manage<VaultServices>(vault_services_);
  states_.manage<SyncEndpoint>(sync_endpoint_);
  states_.manage<AutostartService>(autostart_service_);
  // The about services are registered by their own function, which receives the whole about_
  // object.
  manage_about_services(states_, about_);
  states_.manage<ApiKeyProviderLookup>(providers_);
  states_.manage<framework::Dialogs>(a.dialogs);
  states_.manage<platform::Clipboard>(a.clipboard);
  // The lock clears the secret copied last, on every host alike.
  states_.manage<platform::SecretClipboard>(secret_clipboard_);
  // The opener of links from notes and web apps.
  states_.manage<platform::Spawner>(a.spawner);
}

ProgramAssembly::~ProgramAssembly() {
  // A destructor's body runs before any member is destroyed, so the threads and jobs ended here
  // can still reach their states. Threads go first, so work they queue before stopping is still
  // covered by the drain.
  threads_.stop_all();
  // Scheduled cache saves and detached jobs end before the states they use go away.
  runtime_.drain();
}

// Returns nothing on success and a text describing the problem on failure, so a caller must treat
// a value as the error case.
std::optional<std::string> ProgramAssembly::start(WorkersLeftOut left_out) {
  // Checked before any thread exists, so a registration gap shows up at start and not when some
  // command first runs.
  if (auto missing = missing_state(program_commands(), states_))
    return missing;
  // A left-out updater keeps its slot in the list as a null pointer, which the loop skips. The
  // subsystem itself is built all the same.
  shell::Subsystem* const updater = left_out.updater ? nullptr : &updater_;
  // The list gives the starting order. webapps_ is not in it, so nothing is started for web apps
  // here.
  const std::array<shell::Subsystem*, 8> in_order{&repos_, &secrets_, &files_,     &quota_,
                                                  updater, &sync_,    &ssh_files_, &ssh_agent_};
  // The first failure ends the loop with its text. Subsystems started before it are not stopped
  // here; their threads end when the destructor calls stop_all.
  for (shell::Subsystem* subsystem : in_order)
    if (subsystem != nullptr)
      if (auto started = subsystem->start(threads_); !started.ok())
        return started.error().text();
  return std::nullopt;
}

}  // namespace qm::app
