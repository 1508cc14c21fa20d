/*
 * Runs the periodic transfer of file blobs between the vault and the sync server. With the vault
 * unlocked and a client available, a pass uploads waiting blobs, fetches missing thumbnails,
 * fetches files marked for offline use, and finally enforces the cache limits. Each change of
 * status goes through the hub, whose returned snapshot is sent as an event. Pausing affects
 * uploads only, while the stop flag ends the downloads.
 */
#include "qm/app/files/transfer_pass.h"

#include "qm/app/events/events.h"
#include "qm/app/files/cache_commands.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/sync/sync_session.h"
#include "qm/core/vault/file_rows.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

namespace sync = core::sync;

constexpr std::string_view kUnnamedFile = "文件";

}  // namespace

// Replaces two sync failures with texts of their own: an unreachable network, and a 404, which is
// read as a server too old for file sync. Everything else keeps its own message.
std::string upload_error_text(const core::FileError& error) {
  if (error.kind() == core::FileError::Kind::kSync) {
    const sync::SyncError& cause = error.sync();
    if (cause.kind() == sync::SyncError::Kind::kNetwork)
      return "服务器不可达，恢复后自动继续";
    if (cause.kind() == sync::SyncError::Kind::kServer)
      return cause.status() == 404 ? "服务器版本过旧，暂不支持文件同步，请先升级同步服务"
                                   : cause.message();
  }
  return error.message();
}

// Returns the same period whatever the pass achieved, so a failed transfer is tried again next
// time.
std::optional<std::chrono::milliseconds> FilesTransferPass::run() {
  transfer();
  return kFilesWorker.period;
}

void FilesTransferPass::transfer() {
  const bool unlocked = d_.state.with_vault_slot(
      [](std::optional<core::Vault>& vault) { return vault && vault->is_unlocked(); });
  if (!unlocked)
    return;
  refresh_pending();
  auto client = open_sync_client(d_.state, d_.keystore, d_.client_options);
  if (!client) {
    // Without a client nothing can be transferred, and an error left from an earlier pass would no
    // longer apply.
    announce(d_.hub.clear_error());
    return;
  }
  std::map<std::string, std::string> names;
  for (const core::ItemSummary& file : file_items())
    names.emplace(file.id, file.title);
  if (!d_.hub.pause_flag().load())
    upload(*client, names);
  if (stop_.load())
    return;

  // Listed again because the upload can take long and items may have changed meanwhile.
  const core::SummaryList files = file_items();
  bool changed = fetch_thumbnails(*client, files);
  if (!d_.network.metered())
    changed = fetch_offline(*client, files) || changed;
  file_cache_enforce(d_.state, d_.hub, d_.log);
  if (changed)
    emit_change(d_.events, ChangeEvent::kFilesChanged);
}

// Uploads until nothing waits, the pause flag is set or an error occurs. A pause shows up as
// kCancelled and is not reported as an error.
void FilesTransferPass::upload(const sync::SyncClient& client,
                               const std::map<std::string, std::string>& names) {
  VaultBlobLedger ledger(d_.state);
  auto summary = blobs_upload_pending(
      client, ledger,
      [&](const BlobProgress& p) {
        const auto named = names.find(p.item_id);
        announce(d_.hub.set_active(TransferProgress{
            p.item_id, named == names.end() ? std::string(kUnnamedFile) : named->second, "upload",
            p.done, p.total}));
      },
      d_.hub.pause_flag());
  if (summary.ok()) {
    std::optional<std::string> error;
    if (!summary->missing_local.empty())
      error = std::to_string(summary->missing_local.size()) +
              " 个文件在本机的数据丢失，无法上传，请在文件保险箱里删除后重新导入";
    // With no missing data this passes nullopt, which clears the error of an earlier pass.
    announce(d_.hub.set_error(std::move(error)));
    if (summary->completed_files > 0) {
      // The push holds a file item back while any of its blobs waits: now it can go.
      if (auto* sync = d_.states.find<SyncSignals>())
        sync->sync_now();
      emit_change(d_.events, ChangeEvent::kFilesChanged);
    }
  } else if (summary.error().kind() != core::FileError::Kind::kCancelled) {
    d_.log.warn(kFilesLogTarget, "上传文件失败：" + summary.error().message());
    announce(d_.hub.set_error(upload_error_text(summary.error())));
  }
  // Reached after success, failure and pause alike, so no finished transfer stays shown as active.
  announce(d_.hub.set_active(std::nullopt));
  refresh_pending();
}

bool FilesTransferPass::fetch_thumbnails(const sync::SyncClient& client,
                                         const core::SummaryList& files) {
  VaultBlobLedger ledger(d_.state);
  bool changed = false;
  for (const core::ItemSummary& file : files) {
    if (!file.file || !file.file->has_thumb)
      continue;
    auto local = ledger.file_all_chunks_local(file.id, core::ContentPart::kThumb);
    // A failed lookup is skipped like a thumbnail that is already here.
    if (!local.ok() || local.value())
      continue;
    auto fetched = blobs_download(
        client, ledger, file.id, core::ContentPart::kThumb, [](const BlobProgress&) {}, stop_);
    if (!fetched.ok()) {
      d_.log.info(kFilesLogTarget, "下载缩略图失败：" + fetched.error().message());
      // Gives up on the rest for this pass, as the next download would probably fail too; changed
      // still covers those already fetched.
      break;
    }
    changed = true;
  }
  return changed;
}

bool FilesTransferPass::fetch_offline(const sync::SyncClient& client,
                                      const core::SummaryList& files) {
  VaultBlobLedger ledger(d_.state);
  bool changed = false;
  for (const core::ItemSummary& file : files) {
    // Wanted means marked as offline on this device and not yet complete locally. Both are read in
    // one vault access, and the download starts after it.
    auto wanted = d_.state.with_vault([&](core::Vault& vault) -> core::DbResult<bool> {
      QM_TRY_ASSIGN(const auto mark, core::device_local_get(vault, file.id, "offline"));
      if (!mark)
        return false;
      QM_TRY_ASSIGN(const bool local,
                    core::file_all_chunks_local(vault, file.id, core::ContentPart::kFile));
      return !local;
    });
    if (!wanted.ok() || !wanted.value())
      continue;
    const std::uint64_t total_bytes = file.file ? file.file->size : 0;
    auto fetched = blobs_download(
        client, ledger, file.id, core::ContentPart::kFile,
        [&](const BlobProgress& p) {
          // Converts blob counts into bytes by proportion: 3 of 4 blobs of a 1000-byte file show
          // as 750. A total of 0 is replaced by 1 to avoid dividing by zero.
          const std::uint64_t done_bytes = total_bytes * p.done / (p.total == 0 ? 1 : p.total);
          announce(d_.hub.set_active(
              TransferProgress{file.id, file.title, "download", done_bytes, total_bytes}));
        },
        stop_);
    announce(d_.hub.set_active(std::nullopt));
    if (!fetched.ok()) {
      d_.log.info(kFilesLogTarget, "下载离线文件失败：" + fetched.error().message());
      break;
    }
    changed = true;
  }
  return changed;
}

core::SummaryList FilesTransferPass::file_items() {
  auto listed = d_.state.with_vault(
      [](core::Vault& vault) { return core::vault_list_summaries(vault, core::ItemType::kFile); });
  return listed.ok() ? std::move(listed).value() : core::SummaryList{};
}

// Recounts what waits for upload and announces it; if the listing fails, zeros are announced.
void FilesTransferPass::refresh_pending() {
  auto pending =
      d_.state.with_vault([](core::Vault& vault) { return core::blobs_in_state(vault); });
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  if (pending.ok()) {
    const std::string* previous = nullptr;
    for (const core::PendingBlob& blob : pending.value()) {
      // Counts a file at each change of id, so blobs of one file must be adjacent: ids A, A, B
      // give 2, but A, B, A would give 3.
      if (!previous || *previous != blob.file_item_id)
        ++files;
      // Points into the pending list, which outlives the loop and isn't modified in it.
      previous = &blob.file_item_id;
      bytes += blob.size;
    }
  }
  announce(d_.hub.set_pending(files, bytes));
}

void FilesTransferPass::announce(const TransferStatus& status) {
  emit_record(d_.events, RecordEvent::kFilesTransfer, status);
}

}  // namespace qm::app
