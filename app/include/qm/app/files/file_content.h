// app/files/file_content.h — reading a file item's content, its thumbnail or its preview out of
// the blob store, without holding the vault mutex while the blob files are read.
#pragma once

#include <filesystem>
#include <string_view>

#include "qm/app/state/app_state.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/files/file_error.h"
#include "qm/core/util/secret.h"
#include "qm/core/vault/item_summary.h"

namespace qm::app {

// Takes the part's manifest under the vault mutex, reads and checks its blobs after releasing
// it, then records the read as the blobs' last access under the mutex again. Blobs that do not
// open are dropped as file_drop_damaged_copies does. Fails with Vault
// (NotCreated without a vault, also when it went away during the read; the manifest's errors),
// NotLocal, Io, Crypto or Integrity; whatever was read is wiped on failure.
core::FileResult<SecretBytes> file_content_load(AppState& state, std::string_view item_id,
                                                core::ContentPart part);

// After a read that failed on damaged content (Crypto, Integrity): removes each of the part's
// blob files that no longer opens, so that the next read fetches it from the server again. A
// blob here is a copy of the server's, written without waiting for the disk; only a file that
// still has blobs waiting for upload keeps them, as they are its only copy. Other failures
// change nothing.
void file_drop_damaged_copies(AppState& state, const core::FileManifest& manifest,
                              const std::filesystem::path& blob_dir, const core::FileError& error);

}  // namespace qm::app
