/*
 * Keeps the offered keys as files in the ssh folder and takes them out again when that mode ends.
 * A sync turns the vault's keys into plans, then compares these with a manifest that records which
 * files were written and which of the user's files were moved aside. Restoring works from the
 * manifest alone, so it needs no unlocked vault. One mutex keeps writing and restoring apart,
 * while two others guard the last problems and the wake state.
 */
#include "qm/app/ssh_files/key_files_hub.h"

#include <time.h>

#include <algorithm>

#include "qm/app/events/events.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/ssh/offered_keys.h"
#include "qm/app/ssh_files/key_file_steps.h"
#include "qm/app/ssh_files/ssh_config_file.h"
#include "qm/app/state/app_state.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/sha256.h"
#include "qm/core/util/text.h"
#include "qm/platform/atomic_file.h"
#include "qm/ssh/config_blocks.h"
#include "qm/ssh/identity_files.h"

namespace qm::app {

// One key's files as they should stand on disk, worked out before the disk is touched. The target
// path also links a plan to its record in the manifest.
struct KeyFilePlan {
  std::filesystem::path target;
  std::string key_id;
  std::string name;
  std::string fingerprint;
  SecretString private_text;  // the file's content: the stored text, trailing space trimmed, "\n"
  std::string public_text;
};

namespace {

namespace fs = std::filesystem;

bool files_mode(AppState& state) {
  return state.read_settings([](const Settings& s) { return s.ssh_mode == SshMode::kFiles; });
}

// Gives the text exactly one final newline: "KEY" and "KEY\n\n" both become "KEY\n". The digest
// therefore does not depend on how the stored text ended.
SecretString with_newline(std::string_view text) {
  SecretString out;
  out.append(trim_end_of(text, kAsciiSpace));
  out.append("\n");
  return out;
}

std::string config_path_text(const fs::path& dir) {
  return (dir / "config").string();
}

std::string io_text(std::string_view lead, const fs::path& path, std::string_view error) {
  return std::string(lead) + " " + path.string() + " 失败：" + std::string(error);
}

// The position of the plan for this path, or -1 when there is none. Callers use the sign as a
// membership test and the number as a sort key.
std::ptrdiff_t target_position(const std::vector<KeyFilePlan>& plans, const fs::path& path) {
  const auto it = std::find_if(plans.begin(), plans.end(),
                               [&](const KeyFilePlan& p) { return p.target == path; });
  return it == plans.end() ? -1 : it - plans.begin();
}

// One key brought in line with the manifest's record of its target.
void write_key(const KeyFilePlan& plan, std::string_view stamp, KeyFilesManifest& manifest,
               std::vector<std::string>& problems) {
  const std::string wanted = sha256_hex(plan.private_text.view());
  const std::string wanted_pub = sha256_hex(plan.public_text);
  auto record = std::find_if(manifest.files.begin(), manifest.files.end(),
                             [&](const WrittenKeyFile& w) { return w.path == plan.target; });
  const auto on_disk = file_sha256_hex(plan.target);
  // Say the record holds digest A and the key now needs B. A file with A is overwritten, a missing
  // one is written, and one with C is moved aside first. Nothing is written only when disk, record
  // and wanted text all agree.
  bool write = true;
  bool back_up = false;
  if (record != manifest.files.end()) {
    if (on_disk && *on_disk != record->sha256) {
      manifest.files.erase(record);  // the user's now: moved aside below
      back_up = true;
    } else if (on_disk && *on_disk == wanted) {
      write = false;
    }
  } else {
    // Without a record whatever stands there is the user's, and a lone .pub file counts as well.
    back_up = path_present(plan.target) || path_present(ssh_pub_path(plan.target));
  }
  if (back_up) {
    auto moved = move_aside(plan.target, stamp);
    if (!moved.ok()) {
      // The target now has no record, so a file that could not be moved is not taken for a written
      // one later.
      problems.push_back(moved.error().text());
      return;
    }
    // Recorded before the new file is written, so that the original can still be put back if the
    // write fails.
    manifest.backups.push_back(std::move(moved).value());
  }
  if (write) {
    auto written =
        platform::write_private_file(plan.target, core::as_bytes(plan.private_text.view()));
    if (!written.ok()) {
      problems.push_back(io_text("写入", plan.target, written.error().text()));
      return;
    }
  }
  const fs::path pub = ssh_pub_path(plan.target);
  // A missing .pub file has no digest and so differs from the wanted one. If writing it fails the
  // key is still recorded, because the private file is in place and must be removable.
  if (file_sha256_hex(pub) != wanted_pub) {
    auto written = platform::write_file_atomically(pub, core::as_bytes(plan.public_text), 0644);
    if (!written.ok())
      problems.push_back(io_text("写入", pub, written.error().text()));
  }
  WrittenKeyFile entry{plan.target, plan.key_id, plan.name, plan.fingerprint, wanted, wanted_pub};
  // Searched again, because the erase above makes the earlier iterator invalid.
  auto same = std::find_if(manifest.files.begin(), manifest.files.end(),
                           [&](const WrittenKeyFile& w) { return w.path == plan.target; });
  if (same != manifest.files.end())
    *same = std::move(entry);
  else
    manifest.files.push_back(std::move(entry));
}

// The identity files of the block: every target, then the user's own default files that exist
// as regular files, so that OpenSSH still tries them once IdentityFile lines exist. None when
// every target has a default name, which OpenSSH finds without the block.
std::optional<std::vector<fs::path>> block_files(const std::vector<KeyFilePlan>& plans,
                                                 const fs::path& dir) {
  // True for an empty list as well, so with no keys on offer there is no block.
  const bool all_default = std::all_of(plans.begin(), plans.end(), [](const KeyFilePlan& p) {
    return ssh::is_default_identity_name(p.target.filename().string());
  });
  if (all_default)
    return std::nullopt;
  std::vector<fs::path> files;
  for (const KeyFilePlan& plan : plans)
    files.push_back(plan.target);
  for (const std::string_view name : ssh::kDefaultIdentityNames) {
    const fs::path path = dir / name;
    std::error_code ec;
    // symlink_status does not follow links, so a default name that is a symlink is not listed. The
    // position test keeps a target from being listed twice.
    if (fs::is_regular_file(fs::symlink_status(path, ec)) && target_position(plans, path) < 0)
      files.push_back(path);
  }
  return files;
}

}  // namespace

// Eight digits of date, a hyphen and six of time, which fits the buffer easily. Two backups of one
// path within a second get the same stamp, and backup_name then adds a counter.
std::string local_backup_stamp() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char text[32];
  const std::size_t n = ::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string(text, n);
}

void write_json(core::JsonWriter& w, const KeyFilesStatus& r) {
  w.begin_object();
  w.key("files");
  w.begin_array();
  for (const KeyFileView& f : r.files) {
    w.begin_object();
    core::json_field_string(w, "path", f.path);
    core::json_field_string(w, "key_id", f.key_id);
    core::json_field_string(w, "name", f.name);
    core::json_field_bool(w, "default_path", f.default_path);
    core::json_field_bool(w, "exists", f.exists);
    w.end_object();
  }
  w.end_array();
  w.key("backups");
  w.begin_array();
  for (const KeyFileBackup& b : r.backups) {
    w.begin_object();
    core::json_field_string(w, "path", b.path.string());
    core::json_field_string(w, "backup", b.backup.string());
    w.end_object();
  }
  w.end_array();
  core::json_field_bool(w, "config_block", r.config_block);
  core::json_field_string(w, "config_path", r.config_path);
  w.key("problems");
  w.begin_array();
  for (const std::string& p : r.problems)
    w.string(p);
  w.end_array();
  w.end_object();
}

KeyFilesHub::KeyFilesHub(KeyFilesHubDeps deps) : deps_(std::move(deps)) {}

void KeyFilesHub::set_waker(shell::Waker waker) {
  std::lock_guard lock(waker_mutex_);
  // Delivers a wake that came before there was a waker. Several early ones count as one, and the
  // exchange keeps it from being delivered again.
  if (std::exchange(woken_early_, false))
    waker.wake();
  waker_ = std::move(waker);
}

void KeyFilesHub::wake() {
  // Held over both the test and the flag, so a wake cannot slip between set_waker's look at the
  // flag and its storing of the waker.
  std::lock_guard lock(waker_mutex_);
  if (waker_)
    waker_->wake();
  else
    woken_early_ = true;
}

void KeyFilesHub::sync() {
  const bool unlocked = deps_.state.with_vault_slot(
      [](std::optional<core::Vault>& v) { return v.has_value() && v->is_unlocked(); });
  // While the vault is locked or absent the files stay as they are: nothing is written or removed.
  if (!unlocked || !files_mode(deps_.state))
    return;
  std::vector<std::string> result;
  auto written = write();
  if (written.ok()) {
    result = std::move(written).value();
  } else if (written.error().code == ErrorCode::kLocked) {
    // The vault was locked after the test above. The problems of the last run stay, and no event
    // is sent.
    return;
  } else {
    result = {written.error().message};
  }
  for (const std::string& problem : result)
    deps_.log.warn(kSshFilesLogTarget, problem);
  {
    std::lock_guard lock(problems_mutex_);
    problems_ = std::move(result);
  }
  emit_change(deps_.events, ChangeEvent::kAgentChanged);
}

Result<std::vector<std::string>, CmdError> KeyFilesHub::write() {
  QM_TRY_ASSIGN(OfferedKeys offered, ssh_offered_keys(deps_.state));
  std::vector<ssh::KeyFileNaming> naming;
  for (const ssh::OfferedKey& key : offered.keys)
    naming.push_back({key.key.type(), key.name, key.fingerprint});
  // names[i] belongs to offered.keys[i], so both lists must keep the same order.
  const auto names = ssh::key_file_names(naming);
  QM_TRY_ASSIGN(const fs::path dir, ssh_dir(deps_.home));
  std::vector<KeyFilePlan> plans;
  for (std::size_t i = 0; i < offered.keys.size(); ++i) {
    const ssh::OfferedKey& key = offered.keys[i];
    // One unreadable key ends the whole run before the disk is touched. Going on without it would
    // make write_locked delete that key's file as no longer wanted.
    QM_TRY_ASSIGN(const SecretString text, with_vault_ssh_private_key(deps_.state, key.id));
    plans.push_back({dir / names[i], key.id, key.name, key.fingerprint, with_newline(text.view()),
                     std::string(trim_end_of(key.public_key, kAsciiSpace)) + "\n"});
  }
  std::lock_guard work(work_mutex_);
  // The mode may have changed while the plans were made. If restore held the mutex first, this
  // test stops the files from coming back; if this call is first, restore removes them afterwards.
  if (!files_mode(deps_.state))
    return std::vector<std::string>();
  auto problems = write_locked(plans, dir);
  if (!problems.ok())
    return CmdError{ErrorCode::kIo, problems.error().text()};
  return std::move(problems).value();
}

// The caller holds work_mutex_. Problems with single files are collected and the work goes on;
// only a manifest that cannot be saved is returned as an error.
Result<std::vector<std::string>, SshFileError> KeyFilesHub::write_locked(
    const std::vector<KeyFilePlan>& plans, const fs::path& dir) {
  LoadedManifest loaded = key_files_manifest_load(deps_.state.data_dir());
  // Without the manifest written files cannot be told from the user's, so nothing is changed.
  if (auto* unreadable = std::get_if<ManifestUnreadable>(&loaded))
    return std::vector<std::string>{unreadable->problem};
  KeyFilesManifest manifest = std::get<KeyFilesManifest>(std::move(loaded));
  const std::string stamp = deps_.stamp();
  std::vector<std::string> problems;
  if (auto created = ssh_dir_create(dir); !created.ok()) {
    problems.push_back(io_text("创建", dir, created.error().text()));
  } else {
    // Files without a plan go before the backups come back, because restore_backup refuses a path
    // that is still taken. When a key leaves the group, its file is deleted here and the user's
    // file of that name returns below.
    std::erase_if(manifest.files, [&](const WrittenKeyFile& w) {
      if (target_position(plans, w.path) >= 0)
        return false;
      if (auto problem = remove_written(w))
        problems.push_back(*problem);
      // Dropped also when a problem was reported: the file is then left to the user and not tried
      // again.
      return true;
    });
    std::erase_if(manifest.backups, [&](const KeyFileBackup& b) {
      if (target_position(plans, b.path) >= 0)
        return false;
      if (auto problem = restore_backup(b))
        problems.push_back(*problem);
      return true;
    });
    for (const KeyFilePlan& plan : plans)
      write_key(plan, stamp, manifest, problems);
    // Entries replaced in place keep their old position, so sorting brings the manifest into the
    // order of the offered keys. By now each entry has a plan, so no position is -1.
    std::stable_sort(manifest.files.begin(), manifest.files.end(),
                     [&](const WrittenKeyFile& a, const WrittenKeyFile& b) {
                       return target_position(plans, a.path) < target_position(plans, b.path);
                     });
    // Stays empty when the targets need no block, and the write below then takes an existing one
    // out.
    std::optional<std::string> block;
    if (auto files = block_files(plans, dir)) {
      // A path that cannot be quoted is reported and left out, so the other files still get their
      // lines.
      std::erase_if(*files, [&](const fs::path& path) {
        if (ssh::config_path_quotable(path))
          return false;
        problems.push_back(path.string() + " 含有引号或换行，没有列进 " + config_path_text(dir));
        return true;
      });
      block = ssh::key_files_config_block(*files);
    }
    if (auto changed = ssh_config_block_write(dir, ssh::ConfigBlock::kKeyFiles, block);
        !changed.ok())
      problems.push_back(io_text("修改", dir / "config", changed.error().text()));
  }
  // Saved even after problems, since restore needs a record of each file written or moved so far.
  if (auto saved = key_files_manifest_save(deps_.state.data_dir(), manifest); !saved.ok())
    return fail(std::move(saved).error());
  return problems;
}

std::vector<std::string> KeyFilesHub::restore() {
  std::vector<std::string> problems;
  {
    std::lock_guard work(work_mutex_);
    problems = restore_locked();
  }
  for (const std::string& problem : problems)
    deps_.log.warn(kSshFilesLogTarget, problem);
  std::lock_guard lock(problems_mutex_);
  // These came from the last sync, whose files are now gone. The problems of the restore itself
  // are logged and returned, not kept for status.
  problems_.clear();
  return problems;
}

std::vector<std::string> KeyFilesHub::restore_locked() {
  LoadedManifest loaded = key_files_manifest_load(deps_.state.data_dir());
  if (auto* unreadable = std::get_if<ManifestUnreadable>(&loaded))
    return {unreadable->problem};
  KeyFilesManifest manifest = std::get<KeyFilesManifest>(std::move(loaded));
  auto dir = ssh_dir(deps_.home);
  // Returns with the manifest untouched, so a later restore can still do the work.
  if (!dir.ok())
    return {dir.error().message};
  std::vector<std::string> problems;
  // Written files go first, to free the names the backups return to.
  for (const WrittenKeyFile& w : manifest.files)
    if (auto problem = remove_written(w))
      problems.push_back(*problem);
  for (const KeyFileBackup& b : manifest.backups)
    if (auto problem = restore_backup(b))
      problems.push_back(*problem);
  // Emptied whatever happened above. A file or backup that had to stay is named in the problems.
  manifest = {};
  if (auto removed = ssh_config_block_write(*dir, ssh::ConfigBlock::kKeyFiles, std::nullopt);
      !removed.ok())
    problems.push_back(io_text("修改", *dir / "config", removed.error().text()));
  if (auto saved = key_files_manifest_save(deps_.state.data_dir(), manifest); !saved.ok())
    problems.push_back(saved.error().text());
  return problems;
}

// Goes further than restore by also removing the agent's block from the ssh config. A folder that
// cannot be determined skips that step.
std::vector<std::string> KeyFilesHub::clear() {
  std::vector<std::string> problems = restore();
  if (auto dir = ssh_dir(deps_.home); dir.ok()) {
    if (auto removed = ssh_config_block_write(*dir, ssh::ConfigBlock::kAgent, std::nullopt);
        !removed.ok())
      problems.push_back(io_text("修改", *dir / "config", removed.error().text()));
  }
  std::string line = "私钥文件清理：";
  if (problems.empty())
    line += "完成";
  // Two problems a and b are logged as "a；b" after the lead text.
  for (std::size_t i = 0; i < problems.size(); ++i)
    line += (i == 0 ? "" : "；") + problems[i];
  deps_.log.info(kSshFilesLogTarget, line);
  return problems;
}

// Reads the manifest without work_mutex_, so it does not wait for a running write and may show the
// state before it. Whether each file exists is looked up on disk at the time of the call.
KeyFilesStatus KeyFilesHub::status() const {
  KeyFilesStatus status;
  const LoadedManifest loaded = key_files_manifest_load(deps_.state.data_dir());
  if (const auto* manifest = std::get_if<KeyFilesManifest>(&loaded)) {
    for (const WrittenKeyFile& w : manifest->files)
      status.files.push_back({w.path.string(), w.key_id, w.name,
                              ssh::is_default_identity_name(w.path.filename().string()),
                              path_present(w.path)});
    status.backups = manifest->backups;
  }
  if (auto dir = ssh_dir(deps_.home); dir.ok()) {
    status.config_path = config_path_text(*dir);
    status.config_block = ssh_config_has_block(*dir, ssh::ConfigBlock::kKeyFiles);
  }
  status.problems = problems();
  // Put first because it explains why the file and backup lists are empty.
  if (const auto* unreadable = std::get_if<ManifestUnreadable>(&loaded))
    status.problems.insert(status.problems.begin(), unreadable->problem);
  return status;
}

std::vector<std::string> KeyFilesHub::problems() const {
  std::lock_guard lock(problems_mutex_);
  return problems_;
}

}  // namespace qm::app
