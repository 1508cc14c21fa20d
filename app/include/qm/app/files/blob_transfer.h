// app/files/blob_transfer.h — moving sealed blob files between this machine and the account
// server: the uploads of every blob waiting for it, file by file, the download of one content part
// of a file, and making a part local before it is read or exported. The server only ever sees the
// sealed chunks as they lie on disk; the file item itself travels with the item sync.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/files/blob_ledger.h"
#include "qm/app/state/app_state.h"
#include "qm/core/files/file_error.h"
#include "qm/core/sync/sync_client.h"
#include "qm/platform/keystore.h"

namespace qm::app {

// Uploads count bytes of the file's blobs; downloads count blobs.
struct BlobProgress {
  std::string item_id;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
using BlobProgressFn = std::function<void(const BlobProgress&)>;

struct UploadSummary {
  // Files skipped because a pending blob's file is no longer a regular file; each at most once.
  std::vector<std::string> missing_local;
  std::uint64_t uploaded_blobs = 0;
  std::uint64_t uploaded_bytes = 0;
  // Files of which the server confirmed every blob after this run's uploads.
  std::uint64_t completed_files = 0;
};

// The client options of the transfers: the client's defaults, with no answer body accepted above
// one sealed chunk.
core::sync::SyncClientOptions transfer_client_options(core::sync::SyncClientOptions base = {});

// For each file with pending blobs, in the ledger's order: the blob files checked (a file whose
// blob is gone is skipped, and named when its row still exists), one reservation of their bytes,
// each blob uploaded and marked cached (the pause flag read before each: Cancelled), then the
// server asked which of the file's blobs it lacks; those go back to pending. Any request failure
// ends the run with Sync, a store failure with Vault, a read failure other than a vanished file
// with Io. No lock is held across a request or a file read.
core::FileResult<UploadSummary> blobs_upload_pending(const core::sync::SyncClient& client,
                                                     BlobLedger& ledger,
                                                     const BlobProgressFn& progress,
                                                     const std::atomic<bool>& pause);

// Fetches the blobs of the part that are not on this machine, in body order, writing each through
// the blob store and recording it cached. An answer that is not the size of a sealed blob is
// Integrity and nothing is written. A blob another download of this process is fetching is waited
// for, then taken as it left it. The cancel flag is read before each blob.
core::FileResult<void> blobs_download(const core::sync::SyncClient& client, BlobLedger& ledger,
                                      std::string_view item_id, core::ContentPart part,
                                      const BlobProgressFn& progress,
                                      const std::atomic<bool>& cancel);

// Makes the part local before it is read: nothing when it is; not_local without a sync client;
// else the download, with "file-download-progress" after each blob (bytes estimated from the
// part's size) and "files-changed" at the end. Errors as cmd_error_from_file maps them.
Result<void, CmdError> file_ensure_local(AppState& state, platform::Keystore& keystore,
                                         EventSink& events, std::string_view item_id,
                                         core::ContentPart part);

}  // namespace qm::app
