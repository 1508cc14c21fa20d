// app/files/transfer_pass.h — one pass of the "files" thread: the count of blobs waiting for
// upload, the uploads themselves (unless paused), the thumbnails missing on this machine, the
// content of files kept offline (unless the connection is metered) and the trim of the local
// cache, all announced through "files-transfer" and "files-changed".
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/files/blob_transfer.h"
#include "qm/app/files/cache_commands.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/shell/worker_loops.h"
#include "qm/app/state/app_state.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/vault/summary_list.h"
#include "qm/platform/keystore.h"
#include "qm/platform/network_cost.h"

namespace qm::app {

struct FilesTransferDeps {
  AppState& state;
  FileHub& hub;
  EventSink& events;
  CommandLog& log;
  platform::Keystore& keystore;
  platform::NetworkCost& network;
  // Where the sync worker is found, to push the file items whose blobs are all uploaded.
  const StateRegistry& states;
  core::sync::SyncClientOptions client_options = transfer_client_options();
};

// The "files" thread: a pass every minute and on every wake.
inline constexpr shell::WorkerSpec kFilesWorker{.thread = {"files", "启动文件传输线程"},
                                                .first_wait = shell::kWorkerPeriod,
                                                .period = shell::kWorkerPeriod};

class FilesTransferPass final : public shell::WorkerPass {
 public:
  explicit FilesTransferPass(FilesTransferDeps deps) : d_(std::move(deps)) {}

  // Nothing while the vault is absent or locked. Otherwise the pending counts are announced;
  // without a session with the account server the error is cleared and announced again, and
  // nothing else happens. With one: uploads, thumbnails, offline files, the cache trim. Then
  // the usual wait.
  std::optional<std::chrono::milliseconds> run() override;
  // The program is ending: the downloads stop before their next blob and the pass returns
  // after the phase it is in.
  void request_stop() override { stop_.store(true); }

 private:
  void transfer();
  void refresh_pending();
  void upload(const core::sync::SyncClient& client,
              const std::map<std::string, std::string>& names);
  bool fetch_thumbnails(const core::sync::SyncClient& client, const core::SummaryList& files);
  bool fetch_offline(const core::sync::SyncClient& client, const core::SummaryList& files);
  core::SummaryList file_items();
  void announce(const TransferStatus& status);

  FilesTransferDeps d_;
  std::atomic<bool> stop_{false};
};

// The user's text of a failed upload run: the server unreachable, a server without blob
// endpoints (404), another refusal's own message, or the error's text.
std::string upload_error_text(const core::FileError& error);

}  // namespace qm::app
