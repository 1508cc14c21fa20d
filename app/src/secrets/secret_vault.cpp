/*
 * Reads and changes the secret entries in the vault, along with this device's base hash for each.
 * Each changing function does its work inside one with_vault call, so what it reads and what it
 * writes belong together. Work on the repository folders happens outside those calls. Bodies that
 * hold secret content are edited in a WipedJson and then stored.
 */
#include "qm/app/secrets/secret_vault.h"

#include <algorithm>
#include <map>

#include "qm/app/repos/repo_records.h"
#include "qm/app/sync/device_info.h"
#include "qm/core/json/json_equal.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/util/sha256.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/gitops/path_display.h"
#include "qm/gitops/working_copy.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A missing value and an empty one both come back as none, so callers have one case to handle.
core::DbResult<std::optional<std::string>> local_value(core::Vault& vault, std::string_view id,
                                                       std::string_view key) {
  QM_TRY_ASSIGN(auto value, core::device_local_get(vault, id, key));
  if (!value || value->empty())
    return std::optional<std::string>();
  return std::optional<std::string>(std::string(value->view()));
}

// A stored clone folder that is a working copy of this device; a relative one names none.
std::optional<fs::path> working_copy(const std::optional<std::string>& local_path) {
  if (!local_path)
    return std::nullopt;
  const fs::path dir(*local_path);
  // A relative path would be resolved against the process's current folder and could hit an
  // unrelated one.
  if (!dir.is_absolute() || gitops::repo_dir_state(dir) != gitops::DirState::kOk)
    return std::nullopt;
  return dir;
}

// Any other JSON type is replaced by an empty object, because setting a field by key on an array
// or a string throws.
json object_body(const json& body) {
  return body.is_object() ? body : json::object();
}

// The owner fields and the scope change together: a shared entry must not go on naming an owner.
// The install id is read for the device scope only, which is why callers fetch it just then.
void set_owner(json& body, Scope scope, const std::string& install_id) {
  if (scope == Scope::kDevice) {
    body["owner_install_id"] = install_id;
    body["owner_name"] = device_name();
    body["scope"] = "device";
  } else {
    body.erase("owner_install_id");
    body.erase("owner_name");
    body["scope"] = "all";
  }
}

}  // namespace

Result<SecretListing, CmdError> secret_files_of_repo(AppState& state,
                                                     const std::optional<std::string>& repo_id) {
  // Carries the stored clone paths out of the vault call next to the listing.
  struct Raw {
    SecretListing listing;
    std::map<std::string, std::optional<std::string>, std::less<>> local_paths;
  };
  // Repositories, entries and bases are read in one vault call, so the listing shows a single
  // state of the vault.
  QM_TRY_ASSIGN(Raw raw, state.with_vault([&](core::Vault& vault) -> core::DbResult<Raw> {
    Raw r;
    QM_TRY_ASSIGN(r.listing.install_id, core::vault_install_id(vault));
    QM_TRY_ASSIGN(auto repos, core::vault_list_summaries(vault, core::ItemType::kGitRepo));
    for (const core::ItemSummary& s : repos) {
      QM_TRY_ASSIGN(auto path, local_value(vault, s.id, kRepoLocalPath));
      r.local_paths.emplace(s.id, std::move(path));
    }
    QM_TRY_ASSIGN(auto secrets, core::vault_list_summaries(vault, core::ItemType::kRepoSecret));
    for (const core::ItemSummary& s : secrets) {
      QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, s.id));
      SecretFile file = secret_file_from_item(item);
      // Filtered before the base is read, which saves that lookup for entries of other
      // repositories.
      if (repo_id && file.repo_id != *repo_id)
        continue;
      QM_TRY_ASSIGN(auto base, local_value(vault, s.id, kSecretBase));
      // The folder stays unset until the loop after the vault call fills it in.
      r.listing.entries.push_back({std::move(file), std::move(base), std::nullopt});
    }
    return r;
  }));
  // The folders are looked at after the vault mutex is released.
  for (SecretFileEntry& e : raw.listing.entries)
    if (const auto it = raw.local_paths.find(e.file.repo_id); it != raw.local_paths.end())
      e.repo_dir = working_copy(it->second);
  // Entries with the same path, as in two repositories that both track ".env", keep their vault
  // order.
  std::stable_sort(
      raw.listing.entries.begin(), raw.listing.entries.end(),
      [](const SecretFileEntry& a, const SecretFileEntry& b) { return a.file.path < b.file.path; });
  return std::move(raw.listing);
}

Result<std::string, CmdError> secret_install_id(AppState& state) {
  return state.with_vault([](core::Vault& vault) { return core::vault_install_id(vault); });
}

// Records the hash that later passes compare disk and vault with. It is stored for this device,
// not in the entry's body.
Result<void, CmdError> secret_set_base(AppState& state, const std::string& id,
                                       const std::string& sha256) {
  return state.with_vault(
      [&](core::Vault& vault) { return core::device_local_set(vault, id, kSecretBase, sha256); });
}

Result<core::Item, CmdError> secret_load_item(AppState& state, const std::string& id) {
  QM_TRY_ASSIGN(core::Item item, state.with_vault([&](core::Vault& vault) {
    return core::vault_get_item(vault, id);
  }));
  // An item of another type is reported as not found, so an id of the wrong kind can't be used as
  // a secret.
  if (item.type != core::ItemType::kRepoSecret)
    return CmdError{ErrorCode::kNotFound, "条目不是密档"};
  return item;
}

Result<fs::path, CmdError> secret_repo_dir(AppState& state, const std::string& repo_id) {
  QM_TRY_ASSIGN(
      auto local,
      state.with_vault([&](core::Vault& vault) -> core::DbResult<std::optional<std::string>> {
        // The item itself is not used; the call makes an unknown id fail here, before the path is
        // looked up.
        QM_TRY(core::vault_get_item(vault, repo_id));
        return local_value(vault, repo_id, kRepoLocalPath);
      }));
  // No stored path and a stored path that is not a working copy share an error code but get
  // different messages.
  if (!local)
    return CmdError{ErrorCode::kNotCloned, "本机还没有这个仓库"};
  if (auto dir = working_copy(local))
    return std::move(*dir);
  return CmdError{ErrorCode::kNotCloned, "不是 git 仓库：" + *local};
}

Result<void, CmdError> secret_track_store(AppState& state, Scope scope, json body,
                                          const std::string& content_sha256) {
  // The move leaves the parameter null, so within this function the content now sits only in the
  // wrapper.
  core::WipedJson wiped(std::move(body));
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    std::string install_id;
    if (scope == Scope::kDevice) {
      QM_TRY_ASSIGN(install_id, core::vault_install_id(vault));
    }
    set_owner(*wiped, scope, install_id);
    QM_TRY_ASSIGN(const core::ItemSummary created,
                  core::vault_create_item(vault, core::ItemType::kRepoSecret, *wiped));
    // Without a base, a file edited before the next pass would differ from the vault with nothing
    // to tell which side is older, and would end as a conflict.
    return core::device_local_set(vault, created.id, kSecretBase, content_sha256);
  });
}

// Stores the disk version as the entry's content. False means that nothing was written because the
// entry is no longer the one that was listed.
Result<bool, CmdError> secret_accept_disk(AppState& state, const SecretFileEntry& entry,
                                          const DiskSecretFile& disk) {
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<bool> {
    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, entry.file.id));
    const SecretFile now = secret_file_from_item(item);
    // The listing came from an earlier vault call, so the entry may have changed since. A new
    // hash, a conflict that appeared or went away, or a deletion makes the decision stale.
    if (now.sha256 != entry.file.sha256 ||
        now.conflict.has_value() != entry.file.conflict.has_value() || item.deleted)
      return false;
    core::WipedJson body(object_body(item.body));
    secret_content_fields(*body, disk.content.view());
    // Without a mode from disk the stored one stays.
    if (disk.mode)
      (*body)["mode"] = *disk.mode;
    QM_TRY(core::vault_update_item(vault, entry.file.id, *body));
    // Vault and disk now hold the same version, so its hash becomes the base.
    QM_TRY(core::device_local_set(vault, entry.file.id, kSecretBase, disk.sha256));
    return true;
  });
}

Result<void, CmdError> secret_scope_store(AppState& state, const std::string& id, Scope scope) {
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    // Reads the current body, so fields other than the scope and owner survive the update.
    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, id));
    core::WipedJson body(object_body(item.body));
    std::string install_id;
    if (scope == Scope::kDevice) {
      QM_TRY_ASSIGN(install_id, core::vault_install_id(vault));
    }
    set_owner(*body, scope, install_id);
    QM_TRY(core::vault_update_item(vault, id, *body));
    return {};
  });
}

Result<void, CmdError> secret_untrack_store(AppState& state, const std::string& id) {
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    QM_TRY(core::vault_delete_item(vault, id));
    // Clears the base after the deletion; if the deletion fails, the base is still there.
    return core::device_local_set(vault, id, kSecretBase, std::nullopt);
  });
}

// Makes the chosen content the current one, ends the conflict and puts the displaced versions into
// the item's history. The caller passes the hash of the stored content, which decides whether the
// content fields need rewriting at all.
Result<void, CmdError> secret_resolve_store(AppState& state, const std::string& id,
                                            std::span<const std::uint8_t> chosen,
                                            const std::string& stored_sha256,
                                            const std::vector<SecretBytes>& displaced) {
  const std::string chosen_sha = sha256_hex(chosen);
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, id));
    core::WipedJson body(object_body(item.body));
    if (chosen_sha != stored_sha256)
      secret_content_fields(*body, chosen);
    body->erase("conflict");
    // Skips the update when nothing changed, as when the stored version is chosen and the body
    // holds no conflict.
    if (!core::json_strict_equal(*body, item.body))
      QM_TRY(core::vault_update_item(vault, id, *body));
    // Each displaced version starts from a copy of the resolved body, so it carries no conflict
    // either. They are handed over in the caller's order.
    for (const SecretBytes& version : displaced) {
      core::WipedJson old(*body);
      secret_content_fields(*old, version.view());
      old->erase("edited_on");
      QM_TRY(core::vault_replace_item_with_history(vault, id, *old));
    }
    // Set last, after the versions are stored. From then on a disk file with other content counts
    // as a local edit.
    return core::device_local_set(vault, id, kSecretBase, chosen_sha);
  });
}

}  // namespace qm::app
