/*
 * Exports a file to a path the user picks, and opens the preview window. An export runs in a fixed
 * order: guard, save dialog, download if needed, manifest from the vault, then the write to the
 * target. The preview command only records the item in the hub and opens the window.
 */
#include "qm/app/files/export_commands.h"

#include "qm/app/files/blob_transfer.h"
#include "qm/app/files/file_content.h"
#include "qm/app/files/file_errors.h"
#include "qm/app/files/file_open_info.h"
#include "qm/app/files/save_dialog.h"
#include "qm/core/files/file_export.h"
#include "qm/core/vault/file_manifest.h"

namespace qm::app {
namespace {

struct ExportSource {
  core::FileManifest manifest;
  std::filesystem::path blob_dir;
};

}  // namespace

Result<std::optional<std::string>, CmdError> file_export(AppState& state, FileHub& hub,
                                                         VaultServices& services,
                                                         framework::Dialogs& dialogs,
                                                         std::string id) {
  QM_TRY_ASSIGN(const FileOpenInfo info, file_open_info(state, id));
  QM_TRY(file_sensitive_guard(hub, info));
  // Asked before any download, so closing the dialog costs no transfer. An empty optional then
  // tells the caller that nothing was saved, which is not an error.
  const std::optional<std::filesystem::path> target =
      dialogs.save_file(file_save_dialog_request(std::string(kExportTitle), info.filename));
  if (!target)
    return std::optional<std::string>();
  // Lives until the function returns, so the item stays among the spared ids through both the
  // download and the write.
  const FileHub::InUse exporting(hub, id);
  QM_TRY(
      file_ensure_local(state, services.keystore, services.events, id, core::ContentPart::kFile));
  // Manifest and directory are copied out together, so the write below needs no vault call while
  // it runs.
  QM_TRY_ASSIGN(const ExportSource source,
                state.with_vault([&](core::Vault& vault) -> core::DbResult<ExportSource> {
                  QM_TRY_ASSIGN(core::FileManifest manifest,
                                core::file_manifest_load(vault, id, core::ContentPart::kFile));
                  return ExportSource{std::move(manifest), vault.blob_dir()};
                }));
  if (auto written = core::file_export_to_path(source.blob_dir, source.manifest, *target);
      !written.ok()) {
    // Runs before the error is returned; it removes blobs only when the error means damage and
    // nothing of the item waits for upload.
    file_drop_damaged_copies(state, source.manifest, source.blob_dir, written.error());
    return cmd_error_from_file(written.error());
  }
  return std::optional(target->string());
}

Result<Nothing, CmdError> file_open_preview(AppState& state, FileHub& hub, AppHandle& app,
                                            std::string id) {
  // Called for its error alone: an id that cannot be opened must not replace the preview item or
  // open a window.
  QM_TRY(file_open_info(state, id));
  hub.set_preview_item(id);
  app.shell().preview_window_open(id);
  return Nothing{};
}

}  // namespace qm::app
