/*
 * Loads the decrypted content of one part of a file and removes local blobs that turn out to be
 * damaged. The manifest and blob directory are taken from the open vault first, the chunks are
 * read outside that call, and a second call touches the blobs that were read. The export command
 * shares the clean-up through file_drop_damaged_copies.
 */
#include "qm/app/files/file_content.h"

#include "qm/core/files/file_chunks.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_manifest.h"
#include "qm/core/vault/file_rows.h"

namespace qm::app {
namespace {

struct ManifestAndDir {
  core::FileManifest manifest;
  std::filesystem::path blob_dir;
};

// A plain I/O failure does not count as damage, so a disk that cannot be read for a moment costs
// no blobs.
bool damaged(const core::FileError& error) {
  return error.kind() == core::FileError::Kind::kCrypto ||
         error.kind() == core::FileError::Kind::kIntegrity;
}

// Answers true when in doubt: with no open vault or a failed count, the caller must assume that a
// local blob may be the only copy and keep it.
bool has_blobs_waiting(AppState& state, std::string_view item_id) {
  return state.with_vault_slot([&](std::optional<core::Vault>& vault) {
    if (!vault)
      return true;
    auto waiting = core::blob_count_in_state(*vault, item_id);
    return !waiting.ok() || waiting.value();
  });
}

}  // namespace

void file_drop_damaged_copies(AppState& state, const core::FileManifest& manifest,
                              const std::filesystem::path& blob_dir, const core::FileError& error) {
  if (!damaged(error) || has_blobs_waiting(state, manifest.item_id))
    return;
  // The error does not say which chunk failed, so each one is read again. With three chunks of
  // which only the second is damaged, only that blob is removed.
  for (std::size_t i = 0; i < manifest.chunks.size(); ++i) {
    auto chunk = core::file_chunk_read(blob_dir, manifest, i);
    if (!chunk.ok() && damaged(chunk.error()))
      core::blob_remove(blob_dir, manifest.chunks[i]);
  }
}

core::FileResult<SecretBytes> file_content_load(AppState& state, std::string_view item_id,
                                                core::ContentPart part) {
  auto loaded = state.with_open_vault([&](core::Vault& vault) -> core::FileResult<ManifestAndDir> {
    auto manifest = core::file_manifest_load(vault, item_id, part);
    if (!manifest.ok())
      return core::FileError(std::move(manifest).error());
    return ManifestAndDir{std::move(manifest).value(), vault.blob_dir()};
  });
  QM_TRY_ASSIGN(const ManifestAndDir read, std::move(loaded));
  auto read_back = core::file_read_chunks(read.blob_dir, read.manifest);
  if (!read_back.ok()) {
    file_drop_damaged_copies(state, read.manifest, read.blob_dir, read_back.error());
    return std::move(read_back).error();
  }
  SecretBytes content = std::move(read_back).value();
  // Reached only after a complete read. An error here fails the whole load, although the content
  // is already in memory.
  QM_TRY(state.with_open_vault([&](core::Vault& vault) -> core::FileResult<void> {
    if (auto touched = core::blobs_touch(vault, read.manifest.chunks); !touched.ok())
      return core::FileError(std::move(touched).error());
    return {};
  }));
  return content;
}

}  // namespace qm::app
