// app/tests/support/ssh_test_bed.h — the vault test bed with the SSH subsystems built over it: the
// key files, the agent hub (windows recorded), the key cache over the in-memory credential store,
// the SSH commands' services with a home folder of the test's own, recorded links and scripted
// dialogs; the children of the git runner count as the program's own, as in the program. No
// thread is started: the tests run the key-file passes themselves.
#pragma once

#include <memory>

#include "qm/app/program/headless_adapters.h"
#include "qm/app/ssh_agent/ssh_agent_subsystem.h"
#include "qm/app/ssh_files/ssh_files_subsystem.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/gitops/child_registry.h"
#include "qm/platform/recording_spawner.h"
#include "recording_log.h"
#include "vault_test_bed.h"

namespace qm::app::testbed {

class SshTestBed {
 public:
  explicit SshTestBed(BedOptions options = {})
      : bed_(std::move(options)),
        key_files_(std::make_unique<SshFilesSubsystem>(
            SshFilesSubsystemDeps{.state = bed_.state(),
                                  .states = bed_.backend().states(),
                                  .events = bed_.backend().events(),
                                  .log = bed_.log(),
                                  .worker_log = worker_log_,
                                  .home = [this] { return std::optional(home_.path()); },
                                  .backup_stamp = [] { return std::string(kBackupStamp); }})),
        ssh_(std::make_unique<SshAgentSubsystem>(SshAgentSubsystemDeps{
            .state = bed_.state(),
            .states = bed_.backend().states(),
            .events = bed_.backend().events(),
            .windows = windows_,
            .keystore = bed_.keystore(),
            .runtime = bed_.backend().runtime(),
            .log = bed_.log(),
            .notifier = notifier(),
            .clipboard = bed_.backend().clipboard(),
            .spawner = spawner_,
            .dialogs = dialogs_,
            .key_files = key_files_->hub(),
            .home = [this] { return std::optional(home_.path()); },
            .socket_path = run_ / "agent.sock",
            .tracked_child =
                [](std::uint32_t pid) { return gitops::is_own_child(static_cast<pid_t>(pid)); }})) {
  }
  static constexpr std::string_view kBackupStamp = "20260102-030405";
  // Scheduled saves end before the cache goes away.
  ~SshTestBed() { bed_.backend().runtime().drain(); }

  VaultTestBed& bed() { return bed_; }
  std::string call(std::string_view name, std::string_view payload = "{}") {
    return bed_.call(name, payload);
  }
  SshAgentSubsystem& ssh() { return *ssh_; }
  KeyFilesHub& key_files() { return key_files_->hub(); }
  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path ssh_folder() const { return home_.path() / ".ssh"; }
  RecordingAgentWindows& windows() { return windows_; }
  platform::RecordingSpawner& spawner() { return spawner_; }
  framework::MemoryDialogs& dialogs() { return dialogs_; }

 private:
  ChangeNotifier& notifier() { return *bed_.backend().states().find<ChangeNotifier>(); }

  qm::test::TempDir home_{"ssh-home"};
  qm::test::TempDir run_{"ssh-run"};
  VaultTestBed bed_;
  RecordingAgentWindows windows_;
  platform::RecordingSpawner spawner_;
  framework::MemoryDialogs dialogs_;
  qm::test::RecordingLog worker_log_;
  std::unique_ptr<SshFilesSubsystem> key_files_;
  std::unique_ptr<SshAgentSubsystem> ssh_;
};

}  // namespace qm::app::testbed
