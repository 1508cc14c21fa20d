// app/ssh/key_import_commands.h — how SSH keys enter the vault: import of a key file or a pasted
// key (with its passphrase), generation of an Ed25519 key, and the scan of the .ssh folder that
// tells which keys found there the vault holds already. A key the vault holds (same
// fingerprint, outside the trash) is not stored twice by import or generation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/item_records.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/state/app_state.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/key_scan.h"
#include "qm/ssh/private_key.h"

namespace qm::app {

// A key file larger than this is refused unread.
inline constexpr std::uintmax_t kMaxKeyFile = 65536;

// One row of the scan: the file as found, and the name of the vault item holding that key.
struct ScannedKey {
  ssh::ScannedKeyFile file;
  std::optional<std::string> imported_as;
};
void write_json(core::JsonWriter& w, const ScannedKey& r);

// The text of a key file: "io" "读取失败：…" when it cannot be read or is not UTF-8, "bad_key"
// "文件太大，不像私钥" above kMaxKeyFile bytes.
Result<SecretString, CmdError> ssh_key_read_file(const std::filesystem::path& path);

// Stores the parsed key as a new ssh_key item named `name` (trimmed), in the group when one is
// given, offered and confirmed; "conflict" "这把私钥已经保存为「…」" when a key with the same
// fingerprint is stored outside the trash. Announces "items-changed" and "agent-changed".
Result<ItemSummary, CmdError> ssh_key_add(AppState& state, SshServices& ssh,
                                          const std::string& name,
                                          const std::optional<std::string>& group_id,
                                          const ssh::PrivateKey& key);

// The file at `path` (a given `pem` is then ignored) or the pasted `pem`, decrypted with the
// passphrase; named by `name`, else the key's comment, else the file name, else "未命名私钥".
Result<ItemSummary, CmdError> ssh_import(AppState& state, SshServices& ssh,
                                         std::optional<std::string> path,
                                         std::optional<SecretString> pem,
                                         std::optional<SecretString> passphrase,
                                         std::optional<std::string> name,
                                         std::optional<std::string> group_id);

// A new Ed25519 key named by the trimmed name ("bad_request" "名称不能为空" when blank), with the
// comment given or else the name.
Result<ItemSummary, CmdError> ssh_generate(AppState& state, SshServices& ssh, std::string name,
                                           std::optional<std::string> comment,
                                           std::optional<std::string> group_id);

// The candidate key files of the .ssh folder by file name, each marked with the vault item of
// the same fingerprint; needs the unlocked vault.
Result<std::vector<ScannedKey>, CmdError> ssh_scan(AppState& state, SshServices& ssh);

}  // namespace qm::app
