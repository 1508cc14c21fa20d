/*
 * Carries out the commands on secret files, which exist as vault items and as files inside a
 * repository folder. A command loads its item or listing, finds the folder and checks the path
 * before it reads or writes the file. Tracking and resolving hold the hub's work lock while they
 * compare and store, so that disk and vault stay matched. The hub's states feed the list, and a
 * successful resolve or untrack updates them at once.
 */
#include "qm/app/secrets/secret_commands.h"

#include <map>
#include <set>

#include "qm/app/secrets/secret_vault.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/util/sha256.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/gitops/tree_scan.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

CmdError git_failure(const gitops::GitError& error) {
  return {ErrorCode::kGit, gitops::git_error_display(error)};
}

// Trimmed, with "\" turned into "/".
std::string normalised_path(std::string_view path) {
  // The result must be spelled like the stored paths, because secret_track compares them as text.
  std::string out(trim_white_space(path));
  for (char& c : out)
    if (c == '\\')
      c = '/';
  return out;
}

// Stores one file of the repository; the caller holds the work lock.
Result<void, std::string> secret_track_one(AppState& state, const fs::path& folder,
                                           const std::string& repo_id, const std::string& path,
                                           Scope scope, bool exclude) {
  // Each step returns its own text on failure, so that secret_track can list it beside the path
  // and go on with the next entry. The guard comes first, since the read further down uses the
  // target it gives.
  auto target = secret_path_guard(folder, path);
  if (!target.ok())
    return fail(target.error().text());
  // Ignore rules have no effect on a file that git already tracks, so such a file is refused
  // before the rules are looked at.
  auto tracked = gitops::git_is_tracked(folder, path);
  if (!tracked.ok())
    return fail(gitops::git_error_display(tracked.error()));
  if (tracked.value())
    return fail(std::string("已被 git 跟踪，不能作为密档"));
  // The exclude rule comes before the ignore check, so that it makes an unignored file acceptable.
  if (exclude) {
    if (auto added = gitops::git_exclude_add(folder, path); !added.ok())
      return fail("写本机排除规则失败：" + gitops::git_error_cause(added.error()));
  }
  if (auto ignored = secret_ignore_check(folder, path); !ignored.ok())
    return fail(ignored.error().text());
  auto read = secret_file_read(*target);
  if (!read.ok())
    return fail(read.error().text());
  // A read can succeed and still find no file; the inner optional is empty then.
  if (!*read)
    return fail(std::string("文件不存在"));
  const DiskSecretFile& file = **read;
  json body = {{"repo_id", repo_id}, {"path", path}};
  secret_content_fields(body, file.content.view());
  if (file.mode)
    body["mode"] = *file.mode;
  if (auto stored = secret_track_store(state, scope, std::move(body), file.sha256); !stored.ok())
    return fail(std::move(stored).error().message);
  return {};
}

// The bytes a resolution settles on, with their hash. It owns a copy and so doesn't depend on the
// version it was chosen from.
struct Chosen {
  SecretBytes content;
  std::string sha256;
};

Result<Chosen, CmdError> chosen_version(Choice choice, const SecretFile& file,
                                        const std::optional<DiskSecretFile>& disk) {
  switch (choice) {
    case Choice::kDisk:
      if (!disk)
        return CmdError{ErrorCode::kBadRequest, "本机没有这个文件"};
      return Chosen{disk->content.clone(), disk->sha256};
    case Choice::kVault:
      return Chosen{file.content.clone(), file.sha256};
    case Choice::kOther:
      if (!file.conflict)
        return CmdError{ErrorCode::kBadRequest, "没有冲突版本"};
      // A conflict is read without a hash of its own, so it is worked out from the bytes.
      return Chosen{file.conflict->content.clone(), sha256_hex(file.conflict->content.view())};
  }
  return CmdError{ErrorCode::kInternal, "choice"};
}

// The versions the choice displaces: the conflict's, then the disk's, each once, none equal to
// the chosen one.
std::vector<SecretBytes> displaced_versions(const SecretFile& file,
                                            const std::optional<DiskSecretFile>& disk,
                                            const std::string& chosen_sha) {
  std::vector<SecretBytes> kept;
  const auto consider = [&](const SecretBytes& version) {
    if (sha256_hex(version.view()) == chosen_sha)
      return;
    // Sizes are compared before the bytes. If the vault's version is chosen while conflict and
    // disk hold the same other bytes, the conflict's copy is kept and the disk's is dropped here.
    for (const SecretBytes& k : kept)
      if (k.view().size() == version.size() && k.equals(version.view()))
        return;
    kept.push_back(version.clone());
  };
  if (file.conflict)
    consider(file.conflict->content);
  if (disk)
    consider(disk->content);
  return kept;
}

// Brings the chosen version to the disk and into the vault and passes the displaced ones on to the
// store. The work lock is held throughout, so that no other holder changes the file or the item
// between read and store. The disk is written first: a refused write returns before the vault
// store, and the state becomes kInSync once both steps have succeeded.
Result<void, CmdError> resolve_apply(SecretServices& secrets, const std::string& id,
                                     Choice choice) {
  std::lock_guard work(secrets.hub().work_lock());
  QM_TRY_ASSIGN(const core::Item item, secret_load_item(secrets.state(), id));
  const SecretFile file = secret_file_from_item(item);
  QM_TRY_ASSIGN(const std::string install_id, secret_install_id(secrets.state()));
  // A secret bound to another device must not be written here, so the command ends before the
  // folder is even looked up.
  if (secret_of_other_device(file, install_id))
    return CmdError{ErrorCode::kBadRequest, "这是其他机器的本机密档，先认领到本机或改为多机"};
  QM_TRY_ASSIGN(const fs::path folder, secret_repo_dir(secrets.state(), file.repo_id));
  auto target = secret_path_guard(folder, file.path);
  if (!target.ok())
    return CmdError{ErrorCode::kBadRequest, target.error().text()};
  auto read = secret_file_read(*target);
  if (!read.ok())
    return CmdError{ErrorCode::kIo, read.error().text()};
  const std::optional<DiskSecretFile>& disk = *read;
  QM_TRY_ASSIGN(const Chosen chosen, chosen_version(choice, file, disk));
  const std::vector<SecretBytes> displaced = displaced_versions(file, disk, chosen.sha256);
  // Nothing is written when the disk already holds the chosen bytes, as after kDisk. A missing
  // file or another hash leads to a write, and then the path must be ignored first, so that git
  // doesn't offer the secret for a commit.
  if (!disk || disk->sha256 != chosen.sha256) {
    if (auto ignored = secret_ignore_check(folder, file.path); !ignored.ok())
      return CmdError{ErrorCode::kNotIgnored, ignored.error().text()};
    // Ties the write to what was read above, the hash or the absence of a file, so that an edit
    // made in between can be noticed.
    const SecretExpectation expect{disk ? std::optional<std::string>(disk->sha256) : std::nullopt};
    if (auto written = secret_file_write(*target, chosen.content.view(), file.mode, expect,
                                         secrets.write_fault());
        !written.ok())
      return CmdError{ErrorCode::kIo, written.error().text};
  }
  QM_TRY(secret_resolve_store(secrets.state(), id, chosen.content.view(), file.sha256, displaced));
  secrets.hub().set_state(id, SecretState{SecretStateKind::kInSync, {}}, secrets.now_ms());
  return {};
}

// The disk version of the diff; every refusal on the way only leaves it out.
std::optional<DiskSecretFile> diff_disk(SecretServices& secrets, const SecretFile& file) {
  auto folder = secret_repo_dir(secrets.state(), file.repo_id);
  if (!folder.ok())
    return std::nullopt;
  auto target = secret_path_guard(*folder, file.path);
  if (!target.ok())
    return std::nullopt;
  auto read = secret_file_read(*target);
  if (!read.ok())
    return std::nullopt;
  // A missing file arrives as an empty optional in a successful read, and so ends like a refusal.
  return std::move(read).value();
}

}  // namespace

// Looks for a dot-separated part of the file name that is exactly local; folder names don't count.
// For config/.env.local the parts are an empty one, env and local, which gives kDevice. In
// app.localhost.json no part matches in full, which gives kAll.
Scope secret_suggest_scope(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  while (true) {
    const std::size_t dot = name.find('.');
    if (name.substr(0, dot) == "local")
      return Scope::kDevice;
    if (dot == std::string_view::npos)
      return Scope::kAll;
    name.remove_prefix(dot + 1);
  }
}

Nothing secret_check(SecretServices& secrets) {
  secrets.hub().wake();
  return {};
}

Result<std::vector<SecretFileView>, CmdError> secret_list(SecretServices& secrets,
                                                          std::optional<std::string> repo_id) {
  QM_TRY_ASSIGN(SecretListing listing, secret_files_of_repo(secrets.state(), repo_id));
  // The views are built inside the callback, where the state map is at hand; the reference must
  // not be kept beyond it.
  return secrets.hub().with_states([&](SecretStates& states) {
    std::vector<SecretFileView> views;
    views.reserve(listing.entries.size());
    for (const SecretFileEntry& e : listing.entries) {
      const SecretFile& f = e.file;
      SecretFileView v{f.id,         f.repo_id,   f.path,  f.scope,          false,
                       f.owner_name, f.edited_on, f.notes, f.content.size(), f.updated_at,
                       std::nullopt, std::nullopt};
      v.mine = f.owner_install_id == listing.install_id;
      if (f.conflict)
        v.conflict = SecretFileView::Conflict{f.conflict->edited_on, f.conflict->at,
                                              f.conflict->content.size()};
      if (const auto it = states.find(f.id); it != states.end())
        v.state = it->second;
      views.push_back(std::move(v));
    }
    return views;
  });
}

Result<std::vector<SecretCandidate>, CmdError> secret_scan(SecretServices& secrets,
                                                           std::string repo_id) {
  QM_TRY_ASSIGN(const fs::path folder, secret_repo_dir(secrets.state(), repo_id));
  // The patterns are copied out, so the settings aren't held during the walk through the folder.
  const std::vector<std::string> patterns =
      secrets.state().read_settings([](const Settings& st) { return st.secret_patterns; });
  QM_TRY_ASSIGN(const SecretListing listing, secret_files_of_repo(secrets.state(), repo_id));
  std::map<std::string, std::string, std::less<>> tracked;
  for (const SecretFileEntry& e : listing.entries)
    tracked[e.file.path] = e.file.id;
  auto scanned = gitops::repo_tree_scan(folder, patterns);
  if (!scanned.ok())
    return git_failure(scanned.error());
  std::vector<SecretCandidate> out;
  for (const gitops::TreeScanEntry& e : *scanned) {
    // A size equal to kSecretFileLimit still passes, and one byte more sets the flag. An oversized
    // entry stays in the result, marked.
    SecretCandidate c{e.path,       e.size,
                      e.ignored,    e.size > kSecretFileLimit,
                      std::nullopt, secret_suggest_scope(e.path)};
    if (const auto it = tracked.find(e.path); it != tracked.end())
      c.tracked_id = it->second;
    out.push_back(std::move(c));
  }
  return out;
}

// Entries succeed or fail one by one: a refusal is recorded with its path and the rest go on. The
// command itself fails when the folder or the listing can't be had, before anything is stored.
Result<TrackResult, CmdError> secret_track(SecretServices& secrets, std::string repo_id,
                                           std::vector<TrackEntry> entries) {
  QM_TRY_ASSIGN(const fs::path folder, secret_repo_dir(secrets.state(), repo_id));
  TrackResult result;
  {
    // The lock covers the listing as well as the stores, since the loop relies on known staying
    // true. The block ends before announce and wake, so these run without the lock.
    std::lock_guard work(secrets.hub().work_lock());
    QM_TRY_ASSIGN(const SecretListing listing, secret_files_of_repo(secrets.state(), repo_id));
    std::set<std::string, std::less<>> known;
    for (const SecretFileEntry& e : listing.entries)
      known.insert(e.file.path);
    for (const TrackEntry& entry : entries) {
      std::string path = normalised_path(entry.path);
      if (known.contains(path)) {
        result.failed.push_back({std::move(path), "已经在跟踪"});
        continue;
      }
      auto one =
          secret_track_one(secrets.state(), folder, repo_id, path, entry.scope, entry.exclude);
      if (one.ok()) {
        ++result.added;
        // A path given twice in one request is stored once.
        known.insert(path);
      } else {
        result.failed.push_back({std::move(path), std::move(one).error()});
      }
    }
  }
  if (result.added > 0) {
    secrets.announce(true);
    secrets.hub().wake();
  }
  return result;
}

Result<Nothing, CmdError> secret_untrack(SecretServices& secrets, std::string id) {
  // The loaded item isn't used; an id that can't be loaded ends the command here, before anything
  // is changed.
  QM_TRY(secret_load_item(secrets.state(), id));
  QM_TRY(secret_untrack_store(secrets.state(), id));
  // The state goes after the store has succeeded; otherwise the hub would lose the state of a
  // secret that is still tracked.
  secrets.hub().remove_state(id);
  secrets.announce(true);
  return Nothing{};
}

Result<Nothing, CmdError> secret_set_scope(SecretServices& secrets, std::string id, Scope scope) {
  QM_TRY(secret_load_item(secrets.state(), id));
  QM_TRY(secret_scope_store(secrets.state(), id, scope));
  secrets.notifier().notify_changed(VaultChange::kItems);
  secrets.hub().wake();
  return Nothing{};
}

Result<Nothing, CmdError> secret_resolve(SecretServices& secrets, std::string id, Choice choice) {
  // The work lock is released when this returns, so the notification and the wake run without it.
  QM_TRY(resolve_apply(secrets, id, choice));
  secrets.notifier().notify_changed(VaultChange::kItems);
  secrets.hub().wake();
  return Nothing{};
}

Result<SecretDiff, CmdError> secret_diff(SecretServices& secrets, std::string id) {
  QM_TRY_ASSIGN(const core::Item item, secret_load_item(secrets.state(), id));
  const SecretFile file = secret_file_from_item(item);
  const std::optional<DiskSecretFile> disk = diff_disk(secrets, file);
  std::optional<SecretDiffInput> disk_in;
  // The inputs hold views into disk and file, so both must outlive the build call below. The disk
  // version comes with no device or time, hence the two empty fields.
  if (disk)
    disk_in = SecretDiffInput{disk->content.view(), std::nullopt, std::nullopt};
  std::optional<SecretDiffInput> other_in;
  if (file.conflict)
    other_in =
        SecretDiffInput{file.conflict->content.view(), file.conflict->edited_on, file.conflict->at};
  return secret_diff_build(
      disk_in, SecretDiffInput{file.content.view(), file.edited_on, file.updated_at}, other_in);
}

Result<Nothing, CmdError> secret_exclude(SecretServices& secrets, std::string id) {
  QM_TRY_ASSIGN(const core::Item item, secret_load_item(secrets.state(), id));
  const SecretFile file = secret_file_from_item(item);
  QM_TRY_ASSIGN(const fs::path folder, secret_repo_dir(secrets.state(), file.repo_id));
  // The verdict of the guard is all that is needed, as the rule is added by the path within the
  // repository.
  if (auto target = secret_path_guard(folder, file.path); !target.ok())
    return CmdError{ErrorCode::kBadRequest, target.error().text()};
  if (auto added = gitops::git_exclude_add(folder, file.path); !added.ok())
    return git_failure(added.error());
  secrets.hub().wake();
  return Nothing{};
}

}  // namespace qm::app
