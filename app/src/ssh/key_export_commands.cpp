/*
 * Exports a stored SSH key to a private key file with its .pub beside it, and remembers the path
 * in the vault's device-local data. ssh_pick_export() only asks the user for a path; ssh_export()
 * reads the key, writes both files and then records the path. ssh_exported() later reports that
 * path and whether a file is there, and ssh_forget_export() clears the record without touching the
 * files. Dialogs and file writes happen outside the with_vault() callbacks, so the vault is not in
 * use during slow work.
 */
#include "qm/app/ssh/key_export_commands.h"

#include "qm/app/command/path_args.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/events/events.h"
#include "qm/app/items/ssh_item_body.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/replace_target.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/vault/item_store.h"
#include "qm/platform/atomic_file.h"
#include "qm/ssh/key_file_name.h"
#include "qm/ssh/private_key.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// A missing field, a value that is not a string and a body that is not an object all give an empty
// string, so callers cannot tell these apart.
std::string body_text(const nlohmann::json& body, const char* name) {
  if (!body.is_object())
    return {};
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Carries both halves of the key out of the vault callback, so that the files are written after it
// has returned. The private half stays in a SecretString on the way.
struct ExportMaterial {
  SecretString private_key;
  std::string public_key;
};

CmdError write_failed(std::string_view detail) {
  return CmdError::with_detail(ErrorCode::kIo, "写入失败：", detail);
}

// Both files are looked at before either is written: a .pub that cannot be replaced must not
// leave a private key written beside it.
Result<void, CmdError> check_export_targets(const fs::path& path, const fs::path& pub) {
  for (const fs::path* target : {&path, &pub})
    if (auto replaceable = check_replace_target(*target); !replaceable.ok())
      return write_failed(replaceable.error().text());
  return {};
}

Result<void, CmdError> ssh_export_write(const SecretString& private_key, const fs::path& path,
                                        const std::string& public_key,
                                        const std::optional<SecretString>& passphrase) {
  fs::path pub = path;
  // Appends to the whole file name: id_ed25519 becomes id_ed25519.pub and work.pem becomes
  // work.pem.pub, where replace_extension would lose the .pem.
  pub += ".pub";
  QM_TRY(check_export_targets(path, pub));
  // Parsing and encoding are done in memory before the first write, so a key that fails either
  // step leaves existing files as they were.
  auto key = ssh::parse_stored_key(trim_white_space(private_key.view()));
  if (!key.ok())
    return ssh_key_error_code(key.error());
  auto encoded = ssh::export_private_key(*key, passphrase ? passphrase->view() : "");
  if (!encoded.ok())
    return ssh_key_error_code(encoded.error());
  // A failure on either file returns an error before ssh_export() records a path, even if the
  // private key file has been written by then.
  if (auto written = platform::write_private_file(path, encoded->bytes()); !written.ok())
    return write_failed(written.error().text());
  const std::string line = public_key + "\n";
  // Mode 0644 lets other accounts read the public half; the private file above is written with the
  // function's default mode.
  if (auto written = platform::write_private_file(pub, core::as_bytes(line), 0644); !written.ok())
    return write_failed(written.error().text());
  return {};
}

}  // namespace

void write_json(core::JsonWriter& w, const ExportedPath& r) {
  w.begin_object();
  core::json_field_string(w, "path", r.path);
  core::json_field_bool(w, "exists", r.exists);
  w.end_object();
}

framework::FileDialogRequest ssh_key_save_dialog_request(std::string_view algorithm,
                                                         std::string_view name,
                                                         const fs::path& ssh_folder) {
  framework::FileDialogRequest request;
  request.title = "导出私钥";
  request.suggested_name = ssh::ssh_key_file_name(algorithm, name);
  request.start_folder = ssh_folder;
  request.parents = {{std::string(kMainWindow), false}};
  return request;
}

// An empty optional means that the dialog gave no path, which is not an error. Nothing is written
// or recorded here; the path has to be passed on to ssh_export().
Result<std::optional<std::string>, CmdError> ssh_pick_export(AppState& state, SshServices& ssh,
                                                             std::string id) {
  using Names = std::pair<std::string, std::string>;
  QM_TRY_ASSIGN(const Names names,
                state.with_vault([&](core::Vault& vault) -> core::DbResult<Names> {
                  QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, id));
                  // Only the two strings needed for the suggested file name leave the callback.
                  return Names(body_text(item.body, "algorithm"), body_text(item.body, "name"));
                }));
  QM_TRY_ASSIGN(const fs::path folder, ssh_dir(ssh.home));
  const auto chosen =
      ssh.dialogs.save_file(ssh_key_save_dialog_request(names.first, names.second, folder));
  if (!chosen)
    return std::optional<std::string>();
  return std::optional<std::string>(chosen->string());
}

Result<Nothing, CmdError> ssh_export(AppState& state, std::string id, std::string path,
                                     std::optional<SecretString> passphrase) {
  const std::string trimmed(trim_white_space(path));
  // The trimmed path must start with a slash, so keys/id and ~/id are both refused. A relative
  // path would depend on the working directory of the process.
  if (trimmed.empty() || trimmed.front() != '/')
    return CmdError{ErrorCode::kBadRequest, "请选择完整的导出路径"};
  QM_TRY_ASSIGN(const fs::path target, path_arg(trimmed));
  QM_TRY_ASSIGN(const ExportMaterial material,
                state.with_vault([&](core::Vault& vault) -> core::DbResult<ExportMaterial> {
                  QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, id));
                  // The id may belong to any kind of item; one that is not an SSH key is answered
                  // as if it did not exist, before its private field is read.
                  if (item.type != core::ItemType::kSshKey)
                    return core::VaultError(core::VaultError::Kind::kItemNotFound);
                  QM_TRY_ASSIGN(SecretString text,
                                core::vault_get_item_field(vault, id, "private_key"));
                  return ExportMaterial{std::move(text), body_text(item.body, "public_key")};
                }));
  QM_TRY(ssh_export_write(material.private_key, target, material.public_key, passphrase));
  // Recorded last, so a failed export leaves no record of its path. A failure here is still
  // returned as an error, with both files already in place.
  QM_TRY(state.with_vault([&](core::Vault& vault) {
    return core::device_local_set(vault, id, kExportedPathKey, trimmed);
  }));
  return Nothing{};
}

Result<std::optional<ExportedPath>, CmdError> ssh_exported(AppState& state, std::string id) {
  QM_TRY_ASSIGN(auto stored, state.with_vault([&](core::Vault& vault) {
    return core::device_local_get(vault, id, kExportedPathKey);
  }));
  if (!stored)
    return std::optional<ExportedPath>();
  // Starts as not existing; the lookup below settles it anew on each call, since the file can be
  // moved or deleted at any time.
  ExportedPath exported{std::string(stored->view()), false};
  std::error_code ec;
  // The error_code overload keeps a missing folder or a refused lookup from throwing, and both
  // count as not existing. Links are followed, so a link to a regular file counts as one.
  exported.exists = fs::is_regular_file(fs::path(exported.path), ec);
  return std::optional<ExportedPath>(std::move(exported));
}

Result<Nothing, CmdError> ssh_forget_export(AppState& state, std::string id) {
  QM_TRY(state.with_vault([&](core::Vault& vault) {
    return core::device_local_set(vault, id, kExportedPathKey, std::nullopt);
  }));
  return Nothing{};
}

}  // namespace qm::app
