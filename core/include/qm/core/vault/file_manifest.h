// core/vault/file_manifest.h — what a reader of a file item's content takes from the vault
// under its mutex, so that the blob files can be read after the mutex is released.
#pragma once

#include <string_view>

#include "qm/core/files/file_chunks.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// The manifest of one part of a file item, its file key opened with the Vault Key. Items in the
// trash load like any other. Fails with the errors of vault_get_item (ItemNotFound, Locked, ...);
// ItemNotFound for an item that is not a file or a part it does not have; Corrupt "file_key"
// for a key that is not base64, "chunks" for a blob id that is not one, "file size" for a
// missing or mistyped size; Crypto for a key that does not open or is not 32 bytes.
DbResult<FileManifest> file_manifest_load(Vault& vault, std::string_view item_id, ContentPart part);

}  // namespace qm::core
