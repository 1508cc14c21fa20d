// app/tests/support/ssh_test_bed.h — the vault test bed with the SSH subsystem started over it: the
// agent hub (windows recorded), the key cache over the in-memory credential store, the SSH
// commands' services with a home folder of the test's own, recorded links and scripted dialogs; the
// children of the git runner count as the program's own, as in the program.
#pragma once

#include <memory>

#include "qm/app/ssh_agent/ssh_subsystem.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/gitops/child_registry.h"
#include "qm/platform/recording_spawner.h"
#include "vault_test_bed.h"

namespace qm::app::testbed {

class SshTestBed {
 public:
  explicit SshTestBed(BedOptions options = {})
      : bed_(std::move(options)),
        ssh_(std::make_unique<SshSubsystem>(SshSubsystemDeps{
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
            .home = [this] { return std::optional(home_.path()); },
            .socket_path = run_ / "agent.sock",
            .tracked_child =
                [](std::uint32_t pid) { return gitops::is_own_child(static_cast<pid_t>(pid)); },
            .backup_stamp = [] { return std::string(kBackupStamp); }})) {}
  static constexpr std::string_view kBackupStamp = "20260102-030405";
  // Scheduled saves end before the cache goes away.
  ~SshTestBed() { bed_.backend().runtime().drain(); }

  VaultTestBed& bed() { return bed_; }
  std::string call(std::string_view name, std::string_view payload = "{}") {
    return bed_.call(name, payload);
  }
  SshSubsystem& ssh() { return *ssh_; }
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
  std::unique_ptr<SshSubsystem> ssh_;
};

}  // namespace qm::app::testbed
