// app/ssh_files/key_files_hub.h — the key-file mode: in the SSH mode "files" the keys the agent
// would offer are kept as OpenSSH key files (0600) in ~/.ssh with their ".pub" files and an
// IdentityFile block at the top of ~/.ssh/config; files that stood in the way are moved aside
// first and put back when the mode is left. "ssh-files.json" records what was written and
// moved (key_files_manifest.h).
//
// One thread (in the program's ThreadSet) runs a pass whenever the hub is woken (every announced
// vault change, a new key group, entering the mode); wakes that arrive during a pass fold into one
// more pass. The work lock serialises a pass with leaving the mode; a pass checks the mode again
// under it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/ssh_file_signals.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/ssh/ssh_dir.h"
#include "qm/app/ssh_files/key_files_manifest.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"

namespace qm::app {

class AppState;
// One key of a write pass: where it goes and what goes there.
struct KeyFilePlan;

inline constexpr std::string_view kSshFilesLogTarget = "quivermarsh_lib::ssh_files";

struct KeyFileView {
  std::string path;
  std::string key_id;
  std::string name;
  bool default_path = false;  // a name OpenSSH tries without configuration
  bool exists = false;
};

struct KeyFilesStatus {
  std::vector<KeyFileView> files;
  std::vector<KeyFileBackup> backups;
  bool config_block = false;
  std::string config_path;  // empty when the home folder is unknown
  std::vector<std::string> problems;
};

void write_json(core::JsonWriter& w, const KeyFilesStatus& r);

// The local time stamp of backup names, "%Y%m%d-%H%M%S".
std::string local_backup_stamp();

struct KeyFilesHubDeps {
  AppState& state;
  EventSink& events;
  CommandLog& log;
  HomeSource home;
  std::function<std::string()> stamp = local_backup_stamp;
};

// The key-file thread, unnamed: a pass only when woken; wakes during a pass fold into one more.
inline constexpr shell::WorkerSpec kKeyFilesWorker{
    .thread = {"", shell::kSpawnFailed}, .first_wait = std::nullopt, .period = std::nullopt};

class KeyFilesHub final : public SshFileSignals {
 public:
  explicit KeyFilesHub(KeyFilesHubDeps deps);
  // The thread set that runs the key-file thread is stopped before the hub goes.
  ~KeyFilesHub() override = default;
  KeyFilesHub(const KeyFilesHub&) = delete;
  KeyFilesHub& operator=(const KeyFilesHub&) = delete;

  // The sending end of the key-file thread's channel, which the thread is started with.
  const shell::Waker& waker() const { return waker_; }
  // Asks for a pass; never blocks.
  void wake() override;

  // One pass: only with an unlocked vault in the mode "files"; keeps its problems (a vault
  // locked in between keeps the old ones silently) and announces "agent-changed".
  void sync();
  // The write pass; fails before touching the disk with the offered keys', private keys' or
  // home folder's error, and with "io" when the manifest cannot be saved.
  Result<std::vector<std::string>, CmdError> write();
  // Leaving the mode: our unchanged files deleted, backups put back, the block removed, the
  // manifest emptied; answers the problems (files kept or not put back, and why).
  std::vector<std::string> restore();
  // The local wipe: the restore, logged as one line, and the IdentityAgent block removed too.
  std::vector<std::string> clear();

  KeyFilesStatus status() const;
  std::vector<std::string> problems() const;

 private:
  Result<std::vector<std::string>, SshFileError> write_locked(const std::vector<KeyFilePlan>& plans,
                                                              const std::filesystem::path& dir);
  std::vector<std::string> restore_locked();

  KeyFilesHubDeps deps_;
  shell::Waker waker_;
  mutable std::mutex problems_mutex_;
  std::vector<std::string> problems_;
  std::mutex work_mutex_;
};

}  // namespace qm::app
