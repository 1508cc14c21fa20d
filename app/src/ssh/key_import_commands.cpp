/*
 * Brings SSH keys into the vault from a file, from pasted text or freshly generated, and lists the
 * key files found in the SSH folder. ssh_import() and ssh_generate() each produce a key and a name
 * and pass them to ssh_key_add(), which refuses duplicates, stores the item and sends the
 * notifications. Keys are matched by fingerprint, both there and in ssh_scan(), which uses it to
 * mark files whose key is already in the vault.
 */
#include "qm/app/ssh/key_import_commands.h"

#include <iterator>

#include "qm/app/command/path_args.h"
#include "qm/app/events/events.h"
#include "qm/app/items/item_rules.h"
#include "qm/app/items/ssh_item_body.h"
#include "qm/app/ssh/offered_keys.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

CmdError read_failed(std::string_view detail) {
  return CmdError::with_detail(ErrorCode::kIo, "读取失败：", detail);
}

// Runs the vault steps' listing of the SSH keys: (fingerprint, name) in listing order.
Result<std::vector<SshKeyIndexEntry>, CmdError> with_vault_ssh_key_items(AppState& state) {
  return state.with_vault([](core::Vault& vault) { return ssh_key_index(vault); });
}

// Text made only of white space counts as absent, so the caller moves on to its next choice.
std::optional<std::string> trimmed_nonempty(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  const std::string_view t = trim_white_space(*text);
  return t.empty() ? std::nullopt : std::optional<std::string>(std::string(t));
}

}  // namespace

void write_json(core::JsonWriter& w, const ScannedKey& r) {
  w.begin_object();
  core::json_field_string(w, "path", r.file.path);
  core::json_field_string(w, "file_name", r.file.file_name);
  core::json_field_bool(w, "encrypted", r.file.encrypted);
  core::json_field_opt_string(w, "algorithm", r.file.algorithm);
  core::json_field_opt_string(w, "fingerprint", r.file.fingerprint);
  core::json_field_opt_string(w, "comment", r.file.comment);
  core::json_field_opt_string(w, "problem", r.file.problem);
  core::json_field_opt_string(w, "imported_as", r.imported_as);
  w.end_object();
}

Result<SecretString, CmdError> ssh_key_read_file(const fs::path& path) {
  auto text = read_secret_file(path, kMaxKeyFile, FileLinks::kRefuse);
  if (!text.ok()) {
    // Excess size is reported as a bad key rather than a read failure, because a file above
    // kMaxKeyFile is taken to be something other than a key.
    if (text.error().kind == FileReadError::Kind::kTooLarge)
      return CmdError{ErrorCode::kBadKey, "文件太大，不像私钥"};
    return read_failed(text.error().text());
  }
  // Bytes that are not UTF-8 end here as a read failure and do not reach the key parser.
  if (!is_valid_utf8(text->view()))
    return read_failed("stream did not contain valid UTF-8");
  return std::move(text).value();
}

Result<ItemSummary, CmdError> ssh_key_add(AppState& state, SshServices& ssh,
                                          const std::string& name,
                                          const std::optional<std::string>& group_id,
                                          const ssh::PrivateKey& key) {
  const ssh::KeyInfo info = ssh::key_info(key.public_key());
  QM_TRY_ASSIGN(const auto index, with_vault_ssh_key_items(state));
  for (const auto& entry : index) {
    // The fingerprint comes from the public key, so the same key is found again even under another
    // name, comment or passphrase.
    if (entry.fingerprint == info.fingerprint)
      return CmdError{ErrorCode::kConflict, "这把私钥已经保存为「" + entry.name + "」"};
  }
  nlohmann::json body = nlohmann::json::object();
  body["name"] = std::string(trim_white_space(name));
  // An empty group id is treated like a missing one and leaves the field out of the body.
  if (group_id && !group_id->empty())
    body["group_id"] = *group_id;
  // Both settings start as true for every key added here, whether imported or generated.
  body["agent_enabled"] = true;
  body["require_confirm"] = true;
  // The name passes the rules every ssh_key body passes in create_item and update_item.
  QM_TRY(validate_item_data(core::ItemType::kSshKey, body));
  // Key material enters the body only after validation, so the returns above have nothing to wipe.
  // From here on each way out has to wipe it, including a failed fill that may have written a
  // part.
  auto filled = ssh_key_fill_body(body, key);
  if (!filled.ok()) {
    core::json_wipe(body);
    return std::move(filled).error();
  }
  auto summary = state.with_vault([&](core::Vault& vault) {
    return core::vault_create_item(vault, core::ItemType::kSshKey, body);
  });
  // Wiped before the result is looked at, so success and failure both clear it.
  core::json_wipe(body);
  if (!summary.ok())
    return std::move(summary).error();
  // Sent only once the item is stored, so a listener that reloads in response can find it.
  ssh.notifier.notify_changed(VaultChange::kItems);
  emit_change(ssh.events, ChangeEvent::kAgentChanged);
  return std::move(summary).value();
}

Result<ItemSummary, CmdError> ssh_import(AppState& state, SshServices& ssh,
                                         std::optional<std::string> path,
                                         std::optional<SecretString> pem,
                                         std::optional<SecretString> passphrase,
                                         std::optional<std::string> name,
                                         std::optional<std::string> group_id) {
  QM_TRY_ASSIGN(const auto file, opt_path_arg(path));
  SecretString text;
  if (file) {
    // A pasted text beside a file is ignored, and wiped with its buffer.
    QM_TRY_ASSIGN(text, ssh_key_read_file(*file));
  } else if (pem) {
    text = std::move(*pem);
  } else {
    return CmdError{ErrorCode::kBadRequest, "没有私钥内容"};
  }
  auto key = ssh::parse_private_key(text.view(), passphrase ? passphrase->view() : "");
  // The text and the passphrase are cleared before the parse result is checked, so a failed import
  // clears them too.
  text.clear();
  if (passphrase)
    passphrase->clear();
  if (!key.ok())
    return ssh_key_error_code(key.error());

  // The name is taken from the first source that has one: the given name, the comment inside the
  // key, the file name, then a fixed label. With a blank name, no comment and a file called
  // id_work, the item is named id_work.
  std::string chosen;
  if (auto given = trimmed_nonempty(name)) {
    chosen = std::move(*given);
  } else if (!key->comment().empty()) {
    chosen = key->comment();
  } else if (file && file->has_filename()) {
    // A file name may hold arbitrary bytes, while text in the JSON body has to be UTF-8.
    chosen = lossy_utf8(file->filename().string());
  } else {
    chosen = "未命名私钥";
  }
  return ssh_key_add(state, ssh, chosen, group_id, *key);
}

Result<ItemSummary, CmdError> ssh_generate(AppState& state, SshServices& ssh, std::string name,
                                           std::optional<std::string> comment,
                                           std::optional<std::string> group_id) {
  const std::string trimmed(trim_white_space(name));
  // Unlike an import, a new key has no comment or file name to fall back on, so a blank name is an
  // error.
  if (trimmed.empty())
    return CmdError{ErrorCode::kBadRequest, "名称不能为空"};
  // A missing or blank comment is replaced by the name, so a key named work gets the comment work.
  auto key = ssh::generate_ed25519(trimmed_nonempty(comment).value_or(trimmed));
  if (!key.ok())
    return ssh_key_error_code(key.error());
  return ssh_key_add(state, ssh, trimmed, group_id, *key);
}

Result<std::vector<ScannedKey>, CmdError> ssh_scan(AppState& state, SshServices& ssh) {
  QM_TRY_ASSIGN(const fs::path dir, ssh_dir(ssh.home));
  auto files = ssh::scan_key_dir(dir);
  QM_TRY_ASSIGN(const auto index, with_vault_ssh_key_items(state));
  std::vector<ScannedKey> rows;
  rows.reserve(files.size());
  for (auto& f : files) {
    std::optional<std::string> imported_as;
    // A file without a fingerprint cannot be matched; it is still listed, with imported_as left
    // empty.
    if (f.fingerprint) {
      for (const auto& entry : index) {
        if (entry.fingerprint == *f.fingerprint) {
          imported_as = entry.name;
          // The first match in listing order decides the name if several items share a
          // fingerprint.
          break;
        }
      }
    }
    // Moves the file entry away, so the fingerprint comparison has to be finished by now.
    rows.push_back({std::move(f), std::move(imported_as)});
  }
  return rows;
}

}  // namespace qm::app
