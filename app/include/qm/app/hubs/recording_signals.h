// app/hubs/recording_signals.h — every hub interface of the vault commands implemented by one
// recorder, for tests and headless runs: each call is kept, in order, under a fixed name.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "qm/app/command/state_registry.h"
#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/file_signals.h"
#include "qm/app/hubs/quota_signals.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/hubs/secret_file_signals.h"
#include "qm/app/hubs/ssh_file_signals.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/hubs/updater_signals.h"
#include "qm/app/hubs/webapp_window_signals.h"

namespace qm::app {

// The calls, in the order made, under their names: "tray_refresh", "sync_local_change",
// "sync_now", "sync_restart_realtime", "repo_wake_fetch", "secrets_wake", "files_on_lock",
// "files_wake_transfer", "agent_set_locked(unlocked)", "agent_set_locked(locked)",
// "agent_schedule_cache_save", "ssh_files_wake", "quota_wake", "quota_reset", "quota_tray_sync",
// "webapp_hide", "updater_wake".
class RecordingSignals {
 public:
  RecordingSignals() = default;
  RecordingSignals(const RecordingSignals&) = delete;
  RecordingSignals& operator=(const RecordingSignals&) = delete;

  // Registers the recorder as every hub interface.
  void register_all(StateRegistry& states);
  // Hands out the calls recorded so far and forgets them.
  std::vector<std::string> take();

 private:
  class Log {
   public:
    void note(std::string call);
    std::vector<std::string> take();

   private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
  };
  struct Tray final : TraySignals {
    explicit Tray(Log& l) : log(l) {}
    void refresh() override { log.note("tray_refresh"); }
    Log& log;
  };
  struct Sync final : SyncSignals {
    explicit Sync(Log& l) : log(l) {}
    void local_change() override { log.note("sync_local_change"); }
    void sync_now() override { log.note("sync_now"); }
    void restart_realtime() override { log.note("sync_restart_realtime"); }
    Log& log;
  };
  struct Repo final : RepoSignals {
    explicit Repo(Log& l) : log(l) {}
    void wake_fetch() override { log.note("repo_wake_fetch"); }
    Log& log;
  };
  struct Secrets final : SecretFileSignals {
    explicit Secrets(Log& l) : log(l) {}
    void wake() override { log.note("secrets_wake"); }
    Log& log;
  };
  struct Files final : FileSignals {
    explicit Files(Log& l) : log(l) {}
    void on_lock() override { log.note("files_on_lock"); }
    void wake_transfer() override { log.note("files_wake_transfer"); }
    Log& log;
  };
  struct Agent final : AgentSignals {
    explicit Agent(Log& l) : log(l) {}
    void set_unlocked(bool unlocked) override {
      log.note(unlocked ? "agent_set_locked(unlocked)" : "agent_set_locked(locked)");
    }
    void schedule_cache_save() override { log.note("agent_schedule_cache_save"); }
    Log& log;
  };
  struct SshFiles final : SshFileSignals {
    explicit SshFiles(Log& l) : log(l) {}
    void wake() override { log.note("ssh_files_wake"); }
    Log& log;
  };
  struct Quota final : QuotaSignals {
    explicit Quota(Log& l) : log(l) {}
    void wake() override { log.note("quota_wake"); }
    void reset() override { log.note("quota_reset"); }
    void tray_sync() override { log.note("quota_tray_sync"); }
    Log& log;
  };
  struct WebApp final : WebAppWindowSignals {
    explicit WebApp(Log& l) : log(l) {}
    void hide() override { log.note("webapp_hide"); }
    Log& log;
  };
  struct Updater final : UpdaterSignals {
    explicit Updater(Log& l) : log(l) {}
    void wake() override { log.note("updater_wake"); }
    Log& log;
  };

  Log log_;
  Tray tray_{log_};
  Sync sync_{log_};
  Repo repo_{log_};
  Secrets secrets_{log_};
  Files files_{log_};
  Agent agent_{log_};
  SshFiles ssh_files_{log_};
  Quota quota_{log_};
  WebApp webapp_{log_};
  Updater updater_{log_};
};

}  // namespace qm::app
