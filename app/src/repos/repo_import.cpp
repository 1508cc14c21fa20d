/*
 * Imports a list of repos into the vault, creating items for new addresses and linking folders to
 * known ones. The folders of all entries are checked before the vault is touched, then import_into
 * walks the entries in a single with_vault call. An index from address key to item decides whether
 * an entry is created, linked or skipped, and it is updated along the way so that duplicates
 * inside the list are caught too. Afterwards the repos that gained a folder get a status refresh.
 */
#include "qm/app/repos/repo_import.h"

#include <map>
#include <optional>
#include <string>

#include "qm/app/events/events.h"
#include "qm/app/items/group_items.h"
#include "qm/app/repos/repo_batch.h"
#include "qm/app/repos/repo_paths.h"
#include "qm/app/repos/repo_records.h"
#include "qm/core/util/text.h"
#include "qm/core/vault/item_store.h"
#include "qm/gitops/path_display.h"
#include "qm/gitops/remote_address.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// A known repo as the import sees it. An existing folder is kept, so has_folder decides between
// linking an entry and skipping it.
struct Indexed {
  std::string id;
  bool has_folder = false;
};

// Besides the counts, carries the ids that gained a folder in this call, whether their item was
// new or already there.
struct ImportOutcome {
  RepoImportResult counts;
  std::vector<std::string> refresh;
};

// The trimmed text when it is given and not blank.
std::optional<std::string> given_text(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

// Each entry's folder as it will be stored: "~" expanded, absolute, or the whole import is
// refused before anything is written (a relative folder would later be taken relative to the
// program's own working folder).
Result<std::vector<std::optional<std::string>>, CmdError> import_folders(
    const HomeSource& home, const std::vector<ImportEntry>& entries) {
  std::vector<std::optional<std::string>> folders;
  folders.reserve(entries.size());
  for (const ImportEntry& e : entries) {
    const std::optional<std::string> text = given_text(e.local_path);
    if (!text) {
      // The empty slot keeps folders the same length as entries; import_into pairs the two by
      // index.
      folders.emplace_back();
      continue;
    }
    const fs::path expanded = repo_path_expand(home, *text);
    if (!expanded.is_absolute())
      return CmdError{ErrorCode::kBadRequest, "本地路径必须是绝对路径"};
    folders.emplace_back(gitops::path_display(expanded));
  }
  return folders;
}

// Expects name and url already trimmed and not blank. Blank optional texts and empty tag lists are
// left out of the body instead of being stored empty. The entry's description is stored as notes.
nlohmann::json new_repo_body(const ImportEntry& e, const std::string& name, const std::string& url,
                             const std::optional<std::string>& group_id) {
  nlohmann::json body = {{"name", name}, {"url", url}};
  if (group_id)
    body["group_id"] = *group_id;
  if (auto branch = given_text(e.default_branch))
    body["default_branch"] = std::move(*branch);
  if (auto notes = given_text(e.description))
    body["notes"] = std::move(*notes);
  if (auto auth = given_text(e.auth_ref))
    body["auth_ref"] = std::move(*auth);
  if (e.tags && !e.tags->empty())
    body["tags"] = *e.tags;
  return body;
}

// An explicit group id wins over a group name and is used as given, without a lookup here. A name
// goes through group_ensure, which supplies the id to store. With neither, the repo stays
// ungrouped.
core::DbResult<std::optional<std::string>> entry_group(core::Vault& vault, const ImportEntry& e) {
  if (auto id = given_text(e.group_id))
    return std::optional<std::string>(std::move(*id));
  if (auto name = given_text(e.group)) {
    QM_TRY_ASSIGN(std::string id, group_ensure(vault, GroupKind::kRepo, *name));
    return std::optional<std::string>(std::move(id));
  }
  return std::optional<std::string>();
}

core::DbResult<ImportOutcome> import_into(core::Vault& vault,
                                          const std::vector<ImportEntry>& entries,
                                          const std::vector<std::optional<std::string>>& folders) {
  QM_TRY_ASSIGN(std::vector<RepoRecord> records, repo_records_from_items(vault));
  // Later records win a shared key, as later entries of this call do.
  std::map<std::string, Indexed> index;
  for (const RepoRecord& r : records)
    if (!r.url.empty())
      index[gitops::remote_url_key(r.url)] = {r.id, r.local_path.has_value()};

  ImportOutcome out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ImportEntry& e = entries[i];
    const std::string name(trim_white_space(e.name));
    const std::string url(trim_white_space(e.url));
    // Counted as skipped, not treated as an error, so one incomplete entry does not stop the rest.
    if (name.empty() || url.empty()) {
      ++out.counts.skipped;
      continue;
    }
    const std::optional<std::string>& folder = folders[i];
    const std::string key = gitops::remote_url_key(url);
    if (auto it = index.find(key); it != index.end()) {
      // Only a missing folder is filled in; name, group and the other fields of a known repo are
      // not updated from the entry.
      if (folder && !it->second.has_folder) {
        QM_TRY(core::device_local_set(vault, it->second.id, kRepoLocalPath, *folder));
        // Makes a later entry with the same address count as skipped instead of replacing the
        // folder just stored.
        it->second.has_folder = true;
        out.refresh.push_back(it->second.id);
        ++out.counts.linked;
      } else {
        ++out.counts.skipped;
      }
      continue;
    }
    // Resolved only once the entry is known to be new, so skipped and linked entries do not bring
    // a group into being.
    QM_TRY_ASSIGN(const std::optional<std::string> group_id, entry_group(vault, e));
    QM_TRY_ASSIGN(core::ItemSummary created,
                  core::vault_create_item(vault, core::ItemType::kGitRepo,
                                          new_repo_body(e, name, url, group_id)));
    if (folder) {
      QM_TRY(core::device_local_set(vault, created.id, kRepoLocalPath, *folder));
      out.refresh.push_back(created.id);
    }
    // Lets later entries find this one. Two entries with one address, the first without a folder
    // and the second with one, give created 1 and linked 1.
    index[key] = {created.id, folder.has_value()};
    ++out.counts.created;
  }
  return out;
}

}  // namespace

void write_json(core::JsonWriter& w, const RepoImportResult& result) {
  w.begin_object();
  w.key("created");
  w.u64(result.created);
  w.key("linked");
  w.u64(result.linked);
  w.key("skipped");
  w.u64(result.skipped);
  w.end_object();
}

Result<RepoImportResult, CmdError> repo_import(RepoServices& repos,
                                               std::vector<ImportEntry> entries) {
  QM_TRY_ASSIGN(const std::vector<std::optional<std::string>> folders,
                import_folders(repos.home(), entries));
  QM_TRY_ASSIGN(ImportOutcome outcome, repos.state().with_vault([&](core::Vault& vault) {
    return import_into(vault, entries, folders);
  }));
  // Links alone write only device-local values, so the item change notice depends on the created
  // count.
  if (outcome.counts.created > 0)
    repos.notifier().notify_changed(VaultChange::kItems);
  // Without a new folder there is no status to read, so the change event is sent directly and the
  // refresh is left out.
  if (outcome.refresh.empty()) {
    emit_change(repos.events(), ChangeEvent::kReposChanged);
    return outcome.counts;
  }
  // Loaded again because the records must include the items and folders just written.
  QM_TRY_ASSIGN(std::vector<RepoRecord> records, repos.registry_load());
  repo_status_refresh(repos, repo_select_ids(std::move(records), outcome.refresh));
  return outcome.counts;
}

}  // namespace qm::app
