// app/ssh/key_export_commands.h — how an SSH key leaves the vault as a pair of key files: the
// save dialog that picks the place, the export itself (the private key only its owner may read,
// optionally encrypted with a passphrase, and its ".pub" beside it), and the per-device record of
// where the key was last exported.
#pragma once

#include <optional>
#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/state/app_state.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/framework/dialogs.h"

namespace qm::app {

inline constexpr std::string_view kExportedPathKey = "exported_path";

struct ExportedPath {
  std::string path;
  bool exists = false;  // a regular file stands there now (links followed)
};
void write_json(core::JsonWriter& w, const ExportedPath& r);

// The save dialog of a key export: "导出私钥", the key's default file name, starting in the .ssh
// folder when it is one, owned by the main window; it asks before replacing a file.
framework::FileDialogRequest ssh_key_save_dialog_request(std::string_view algorithm,
                                                         std::string_view name,
                                                         const std::filesystem::path& ssh_folder);

// The place the user picks for the key's files; none when cancelled. Writes nothing.
Result<std::optional<std::string>, CmdError> ssh_pick_export(AppState& state, SshServices& ssh,
                                                             std::string id);

// Writes the key's private file at the absolute path ("bad_request" "请选择完整的导出路径"
// otherwise, before the vault is read), encrypted when a passphrase is given, then "<path>.pub",
// then records the path on this device. Both replace what stands there, links included, and
// the folder must exist ("io" "写入失败：…").
Result<Nothing, CmdError> ssh_export(AppState& state, std::string id, std::string path,
                                     std::optional<SecretString> passphrase);

Result<std::optional<ExportedPath>, CmdError> ssh_exported(AppState& state, std::string id);
// Forgets the recorded path (also while locked); the files stay.
Result<Nothing, CmdError> ssh_forget_export(AppState& state, std::string id);

}  // namespace qm::app
