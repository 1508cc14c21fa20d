#include "qm/app/files/blob_transfer.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "qm/app/events/events.h"
#include "qm/app/files/file_errors.h"
#include "qm/app/sync/sync_session.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/sync/api.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_blob_refs.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
namespace sync = core::sync;
using core::FileError;

// The blobs this process is downloading, so that a second downloader of one blob (a command and
// the "files" thread) waits for the first instead of fetching it again.
class DownloadsInFlight {
 public:
  // Takes the blob; true when another download held it first.
  bool claim(const std::string& blob_id) {
    std::unique_lock lock(mutex_);
    bool waited = false;
    while (ids_.contains(blob_id)) {
      waited = true;
      released_.wait(lock);
    }
    ids_.insert(blob_id);
    return waited;
  }
  void release(const std::string& blob_id) {
    {
      std::lock_guard lock(mutex_);
      ids_.erase(blob_id);
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> ids_;
};

DownloadsInFlight& downloads_in_flight() {
  static DownloadsInFlight in_flight;
  return in_flight;
}

class DownloadClaim {
 public:
  explicit DownloadClaim(std::string blob_id)
      : blob_id_(std::move(blob_id)), waited_(downloads_in_flight().claim(blob_id_)) {}
  DownloadClaim(const DownloadClaim&) = delete;
  DownloadClaim& operator=(const DownloadClaim&) = delete;
  ~DownloadClaim() { downloads_in_flight().release(blob_id_); }
  bool waited() const { return waited_; }

 private:
  std::string blob_id_;
  bool waited_;
};

struct FileGroup {
  std::string item_id;
  std::vector<core::PendingBlob> blobs;
};

std::vector<FileGroup> group_by_file(std::vector<core::PendingBlob> pending) {
  std::vector<FileGroup> groups;
  for (core::PendingBlob& blob : pending) {
    if (groups.empty() || groups.back().item_id != blob.file_item_id)
      groups.push_back({blob.file_item_id, {}});
    groups.back().blobs.push_back(std::move(blob));
  }
  return groups;
}

enum class FileOutcome { kUploaded, kSkipped };

// The first blob of the group whose file is not a regular file, if any.
const core::PendingBlob* first_gone(const fs::path& blob_dir, const FileGroup& group) {
  for (const core::PendingBlob& blob : group.blobs)
    if (!core::blob_exists(blob_dir, blob.blob_id))
      return &blob;
  return nullptr;
}

// Sends the file's blobs in order, noting each one the server accepted.
core::FileResult<FileOutcome> send_blobs(const sync::SyncClient& client, const fs::path& blob_dir,
                                         const FileGroup& group, const BlobProgressFn& progress,
                                         const std::atomic<bool>& pause, std::uint64_t total,
                                         UploadSummary& summary,
                                         std::vector<std::string>& uploaded) {
  std::uint64_t done = 0;
  progress({group.item_id, done, total});
  core::Bytes bytes;
  for (const core::PendingBlob& blob : group.blobs) {
    if (pause.load())
      return FileError(FileError::Kind::kCancelled);
    if (const int error = core::blob_read_into(blob_dir, blob.blob_id, bytes); error != 0) {
      if (error == ENOENT)
        return FileOutcome::kSkipped;  // removed since the check: the file's rows went with it
      return FileError::io_errno(error);
    }
    QM_TRY(sync::api_upload_blob(client, blob.blob_id, group.item_id, bytes));
    uploaded.push_back(blob.blob_id);
    ++summary.uploaded_blobs;
    summary.uploaded_bytes += blob.size;
    done += blob.size;
    progress({group.item_id, done, total});
  }
  return FileOutcome::kUploaded;
}

core::FileResult<FileOutcome> upload_file(const sync::SyncClient& client, BlobLedger& ledger,
                                          const fs::path& blob_dir, const FileGroup& group,
                                          const BlobProgressFn& progress,
                                          const std::atomic<bool>& pause, UploadSummary& summary) {
  if (const core::PendingBlob* gone = first_gone(blob_dir, group)) {
    QM_TRY_ASSIGN(const std::uint64_t rows, ledger.blob_row_count(gone->blob_id));
    if (rows > 0)
      summary.missing_local.push_back(group.item_id);
    return FileOutcome::kSkipped;
  }
  std::uint64_t total = 0;
  for (const core::PendingBlob& blob : group.blobs)
    total += blob.size;
  QM_TRY(sync::api_reserve_blobs(client, static_cast<std::int64_t>(total)));
  std::vector<std::string> uploaded;
  auto sent = send_blobs(client, blob_dir, group, progress, pause, total, summary, uploaded);
  // What the server accepted is marked in one commit for the file, also when the file stopped
  // early; a blob sent but not marked (a crash in between) is only sent again.
  auto marked = ledger.blobs_mark_uploaded(uploaded);
  QM_TRY_ASSIGN(const FileOutcome outcome, std::move(sent));
  if (!marked.ok())
    return FileError(std::move(marked).error());
  return outcome;
}

// After a file's uploads: the blobs the server still lacks go back to pending.
core::FileResult<void> confirm_file(const sync::SyncClient& client, BlobLedger& ledger,
                                    const std::string& item_id, UploadSummary& summary) {
  auto ids = ledger.file_all_blob_ids(item_id);
  if (!ids.ok()) {
    if (ids.error().kind() == core::VaultError::Kind::kItemNotFound)
      return {};
    return FileError(ids.error());
  }
  QM_TRY_ASSIGN(const std::vector<std::string> missing, sync::api_blobs_missing(client, *ids));
  if (missing.empty()) {
    ++summary.completed_files;
    return {};
  }
  QM_TRY(ledger.blobs_mark_pending(item_id, missing));
  return {};
}

// One download of a part's missing blobs. Each blob is a copy of what the server holds, so it is
// written without waiting for the disk; the rows of the blobs written are recorded together at
// the end, in one step instead of one commit per blob.
struct PartDownload {
  const sync::SyncClient& client;
  BlobLedger& ledger;
  const fs::path& blob_dir;
  std::string_view item_id;
  core::ContentPart part;
  std::vector<std::unique_ptr<DownloadClaim>> claims{};
  std::set<std::string> claimed{};
  std::vector<core::CachedBlobRow> written{};

  // Whether the blob still has to be fetched once this download holds its claim: another
  // download may have written it since the listing, or was writing it when it was claimed.
  core::FileResult<bool> still_missing(const std::string& blob_id, bool waited) {
    if (!waited && !core::blob_exists(blob_dir, blob_id))
      return true;
    QM_TRY_ASSIGN(const auto now_missing, ledger.file_missing_blobs(item_id, part));
    for (const auto& entry : now_missing)
      if (entry.second == blob_id)
        return true;
    return false;
  }

  core::FileResult<void> fetch_one(std::int64_t chunk_index, const std::string& blob_id) {
    // Ids come from a synced body: nothing else is ever put into a path or a URL.
    if (!core::blob_id_valid(blob_id))
      return FileError(core::VaultError::corrupt("chunks"));
    // A body naming one blob twice: this download has it already.
    if (!claimed.insert(blob_id).second)
      return {};
    claims.push_back(std::make_unique<DownloadClaim>(blob_id));
    QM_TRY_ASSIGN(const bool fetch, still_missing(blob_id, claims.back()->waited()));
    if (!fetch)
      return {};
    QM_TRY_ASSIGN(const std::vector<std::uint8_t> bytes, sync::api_download_blob(client, blob_id));
    if (!core::sealed_blob_size_valid(bytes.size()))
      return FileError(FileError::Kind::kIntegrity);
    QM_TRY(core::blob_write_copy(blob_dir, blob_id, bytes));
    written.push_back({blob_id, std::string(item_id), chunk_index, bytes.size()});
    return {};
  }

  core::FileResult<void> fetch(const std::vector<std::pair<std::int64_t, std::string>>& missing,
                               const BlobProgressFn& progress, const std::atomic<bool>& cancel) {
    const std::uint64_t total = missing.size();
    std::uint64_t done = 0;
    for (const auto& [chunk_index, blob_id] : missing) {
      if (cancel.load())
        return FileError(FileError::Kind::kCancelled);
      QM_TRY(fetch_one(chunk_index, blob_id));
      progress({std::string(item_id), ++done, total});
    }
    return {};
  }
};

// The part's size as its body records it, for a progress estimate in bytes.
std::uint64_t part_size(AppState& state, std::string_view item_id, core::ContentPart part) {
  auto item =
      state.with_vault([&](core::Vault& vault) { return core::vault_get_item(vault, item_id); });
  if (!item.ok())
    return 0;
  const nlohmann::json& body = item->body;
  const nlohmann::json* holder = &body;
  if (part != core::ContentPart::kFile) {
    const char* member = part == core::ContentPart::kThumb ? "thumb" : "preview";
    if (!body.contains(member))
      return 0;
    holder = &body[member];
  }
  if (!holder->is_object() || !holder->contains("size") || !(*holder)["size"].is_number_unsigned())
    return 0;
  return (*holder)["size"].get<std::uint64_t>();
}

}  // namespace

sync::SyncClientOptions transfer_client_options(sync::SyncClientOptions base) {
  base.max_blob_bytes = core::kMaxSealedBlobSize;
  return base;
}

core::FileResult<UploadSummary> blobs_upload_pending(const sync::SyncClient& client,
                                                     BlobLedger& ledger,
                                                     const BlobProgressFn& progress,
                                                     const std::atomic<bool>& pause) {
  QM_TRY_ASSIGN(const fs::path blob_dir, ledger.blob_dir());
  QM_TRY_ASSIGN(std::vector<core::PendingBlob> pending, ledger.blobs_in_state());
  UploadSummary summary;
  for (const FileGroup& group : group_by_file(std::move(pending))) {
    QM_TRY_ASSIGN(const FileOutcome outcome,
                  upload_file(client, ledger, blob_dir, group, progress, pause, summary));
    if (outcome == FileOutcome::kUploaded)
      QM_TRY(confirm_file(client, ledger, group.item_id, summary));
  }
  return summary;
}

core::FileResult<void> blobs_download(const sync::SyncClient& client, BlobLedger& ledger,
                                      std::string_view item_id, core::ContentPart part,
                                      const BlobProgressFn& progress,
                                      const std::atomic<bool>& cancel) {
  QM_TRY_ASSIGN(const fs::path blob_dir, ledger.blob_dir());
  QM_TRY_ASSIGN(const auto missing, ledger.file_missing_blobs(item_id, part));
  PartDownload download{client, ledger, blob_dir, item_id, part};
  core::FileResult<void> fetched = download.fetch(missing, progress, cancel);
  // Whatever was written is recorded, also when the download stopped early; only then are the
  // claims given up, so that a downloader waiting for one of them finds it recorded.
  auto recorded = ledger.blob_rows_upsert_cached(download.written);
  download.claims.clear();
  QM_TRY(std::move(fetched));
  if (!recorded.ok())
    return FileError(std::move(recorded).error());
  return {};
}

Result<void, CmdError> file_ensure_local(AppState& state, platform::Keystore& keystore,
                                         EventSink& events, std::string_view item_id,
                                         core::ContentPart part) {
  VaultBlobLedger ledger(state);
  QM_TRY_ASSIGN_AS(const bool local, ledger.file_all_chunks_local(item_id, part),
                   cmd_error_from_core);
  if (local)
    return {};
  auto client = open_sync_client(state, keystore, transfer_client_options());
  if (!client)
    return cmd_error_from_file(FileError(FileError::Kind::kNotLocal));
  const std::uint64_t size = part_size(state, item_id, part);
  const std::atomic<bool> never_cancelled{false};
  auto downloaded = blobs_download(
      *client, ledger, item_id, part,
      [&](const BlobProgress& p) {
        const std::uint64_t done_bytes = size * p.done / (p.total == 0 ? 1 : p.total);
        emit_file_download_progress(events, done_bytes, p.item_id, size);
      },
      never_cancelled);
  QM_TRY_AS(downloaded, cmd_error_from_file);
  emit_change(events, ChangeEvent::kFilesChanged);
  return {};
}

}  // namespace qm::app
