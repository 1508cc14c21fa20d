// qm-invoke: runs the back end's commands from standard input, one call per line, for scripted
// use by tests and from a shell. See invoke_script.h for the line protocol.
//
// Like the program, it works over the data folder its environment names ($XDG_DATA_HOME/
// quivermarsh, by default ~/.local/share/quivermarsh) and, in the SSH mode "agent", serves the
// SSH agent while it runs; the socket's path is written on standard error once it listens, so a
// script can point SSH_AUTH_SOCK at it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "qm/app/command/invoke_script.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/program/program_assembly.h"
#include "qm/app/shell/headless_shortcuts.h"
#include "qm/app/shell/stderr_log.h"
#include "qm/app/state/settings_file.h"
#include "qm/core/util/clock.h"
#include "qm/core/vault/vault.h"
#include "qm/platform/keystore.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/platform/recording_spawner.h"
#include "qm/platform/thread_timers.h"
#include "qm/quota/environment.h"
#include "qm/quota/https_transport.h"
#include "zeroing_fd_buffers.h"

namespace {

namespace fs = std::filesystem;

fs::path data_folder() {
  if (const char* v = std::getenv("XDG_DATA_HOME"); v != nullptr && *v == '/')
    return fs::path(v) / "quivermarsh";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / ".local/share/quivermarsh";
}

}  // namespace

int main() {
  using namespace qm;
  // Standard output carries the answers alone; the log goes to standard error.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("qm-invoke"));

  const fs::path data_dir = data_folder();
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  app::LoadedSettings loaded = app::settings_load(data_dir, qm::now_ms());
  std::optional<core::Vault> vault;
  if (auto opened = core::vault_open(data_dir / app::kVaultFileName); opened.ok()) {
    vault.emplace(std::move(opened).value());
  } else if (opened.error().kind() != core::VaultError::Kind::kNotCreated) {
    std::cerr << "qm-invoke: " << opened.error().message() << '\n';
    return 1;
  }

  // The in-memory platform: the credential store lives as long as the run, and links and
  // folders are recorded, not opened.
  app::HeadlessPlatform headless;
  // Secrets copied to the clipboard are cleared after their delay and on a lock in real time,
  // as the desktop clears them; the timers stop before the clipboard goes.
  platform::ThreadTimers clipboard_timers;
  platform::MemorySecretStore secret_store;
  platform::Keystore keystore(secret_store);
  platform::RecordingSpawner spawner;
  app::RecordingEventSink events;
  app::shell::StderrLog worker_log("qm-invoke");
  // The quota commands and the "quota" thread read the AI tools of this environment over the
  // real HTTPS client.
  quota::ProcessEnvironment quota_env;
  quota::HttpsTransportFactory quota_transports;
  app::ProgramAssembly program(
      app::headless_program_adapters(headless, {.events = events,
                                                .keystore = keystore,
                                                .spawner = spawner,
                                                .quota_env = quota_env,
                                                .quota_transports = quota_transports,
                                                .worker_log = worker_log,
                                                .clipboard_timers = clipboard_timers}),
      {data_dir, std::move(vault), std::move(loaded.settings)});
  // The global shortcuts over the real settings; no key is grabbed.
  app::shell::HeadlessShortcuts shortcuts(program.state(), headless.timers);
  shortcuts.manage(program.states());
  // Every worker of the program runs, but the "updater" thread: its automatic check would reach
  // the build's update server unasked; a script checks when it calls update_check.
  const bool agent_mode = program.state().read_settings(
      [](const app::Settings& s) { return s.ssh_mode == app::SshMode::kAgent; });
  if (auto failed = program.start({.updater = true})) {
    std::cerr << "qm-invoke: " << *failed << '\n';
    return 1;
  }
  // A script needs the agent's socket, which is told once it listens.
  if (agent_mode) {
    const ssh::AgentStatus status = program.agent().wait_started();
    if (status.running)
      std::cerr << program.agent().socket_path().string() << std::endl;
    else
      std::cerr << status.error.value_or("") << std::endl;
    // The agent's start is announced to the windows, but it is no call's event.
    (void)events.take();
  }

  // Not the standard streams: their buffers would keep the passwords read and the secrets
  // answered for the rest of the run.
  tools::ZeroingFdReader input(STDIN_FILENO);
  tools::ZeroingFdWriter output(STDOUT_FILENO);
  std::istream in(&input);
  std::ostream out(&output);
  app::run_invoke_script(program.dispatcher(), events, in, out);
  return 0;
}
