// app/secrets/secret_vault.h — the secret files' steps on the vault, each under one hold of the
// vault mutex: listing the tracked files with this device's base and working folder, loading one,
// finding a repository's working copy, and the stores of tracking, accepting a disk version,
// scope changes, untracking and resolution.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/app/command/cmd_error.h"
#include "qm/app/secrets/secret_file.h"
#include "qm/app/secrets/secret_file_access.h"
#include "qm/app/state/app_state.h"
#include "qm/core/result.h"

namespace qm::app {

struct SecretFileEntry {
  SecretFile file;
  std::optional<std::string> base_sha256;
  // This device's working copy of the file's repository, when there is one.
  std::optional<std::filesystem::path> repo_dir;
};

struct SecretListing {
  std::string install_id;
  std::vector<SecretFileEntry> entries;  // by path in byte order
};

// Every tracked file (trashed ones left out), of one repository when an id is given.
Result<SecretListing, CmdError> secret_files_of_repo(AppState& state,
                                                     const std::optional<std::string>& repo_id);

Result<std::string, CmdError> secret_install_id(AppState& state);
Result<void, CmdError> secret_set_base(AppState& state, const std::string& id,
                                       const std::string& sha256);

// The item, refused with "not_found" "条目不是密档" when it is not a secret file.
Result<core::Item, CmdError> secret_load_item(AppState& state, const std::string& id);

// The repository's working folder on this device: "not_cloned" "本机还没有这个仓库" without a
// local path, "not_cloned" "不是 git 仓库：<folder>" when the folder is no working copy.
Result<std::filesystem::path, CmdError> secret_repo_dir(AppState& state,
                                                        const std::string& repo_id);

// Creates the item from the body (owner members for scope device, "scope") and sets its base.
Result<void, CmdError> secret_track_store(AppState& state, Scope scope, nlohmann::json body,
                                          const std::string& content_sha256);

// Stores the disk version when the item is as the listing saw it; false (nothing written) when
// it changed, gained a conflict or went to the trash meanwhile.
Result<bool, CmdError> secret_accept_disk(AppState& state, const SecretFileEntry& entry,
                                          const DiskSecretFile& disk);

Result<void, CmdError> secret_scope_store(AppState& state, const std::string& id, Scope scope);
Result<void, CmdError> secret_untrack_store(AppState& state, const std::string& id);

// The vault step of a resolution: the chosen content (when it differs from the stored one), no
// conflict, each displaced version in the history, and the chosen content as the base.
Result<void, CmdError> secret_resolve_store(AppState& state, const std::string& id,
                                            std::span<const std::uint8_t> chosen,
                                            const std::string& stored_sha256,
                                            const std::vector<SecretBytes>& displaced);

}  // namespace qm::app
