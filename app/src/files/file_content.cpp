#include "qm/app/files/file_content.h"

#include "qm/core/files/file_chunks.h"
#include "qm/core/vault/file_manifest.h"
#include "qm/core/vault/file_rows.h"

namespace qm::app {
namespace {

struct ManifestAndDir {
  core::FileManifest manifest;
  std::filesystem::path blob_dir;
};

}  // namespace

core::FileResult<SecretBytes> file_content_load(AppState& state, std::string_view item_id,
                                                core::ContentPart part) {
  auto loaded = state.with_vault_slot(
      [&](std::optional<core::Vault>& vault) -> core::FileResult<ManifestAndDir> {
        if (!vault)
          return core::FileError(core::VaultError(core::VaultError::Kind::kNotCreated));
        auto manifest = core::file_manifest_load(*vault, item_id, part);
        if (!manifest.ok())
          return core::FileError(std::move(manifest).error());
        return ManifestAndDir{std::move(manifest).value(), vault->blob_dir()};
      });
  QM_TRY_ASSIGN(const ManifestAndDir read, std::move(loaded));
  QM_TRY_ASSIGN(SecretBytes content, core::file_read_chunks(read.blob_dir, read.manifest));
  QM_TRY(state.with_vault_slot([&](std::optional<core::Vault>& vault) -> core::FileResult<void> {
    if (!vault)
      return core::FileError(core::VaultError(core::VaultError::Kind::kNotCreated));
    if (auto touched = core::blobs_touch(*vault, read.manifest.chunks); !touched.ok())
      return core::FileError(std::move(touched).error());
    return {};
  }));
  return content;
}

}  // namespace qm::app
