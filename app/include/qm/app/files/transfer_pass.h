// app/files/transfer_pass.h — one pass of the "files" thread: the count of blobs waiting for
// upload shown in the transfer status, and the trim of the local cache on a vault connected to
// an account server. Moving blobs to and from the server is not part of it yet: the status
// stays idle, with its real pending counts.
#pragma once

#include "qm/app/events/event_sink.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/shell/background_workers.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

class FilesTransferPass final : public shell::WorkerPass {
 public:
  FilesTransferPass(AppState& state, FileHub& hub, EventSink& events, CommandLog& log)
      : state_(state), hub_(hub), events_(events), log_(log) {}

  // Nothing while the vault is absent or locked. Otherwise the pending counts are recomputed
  // and announced ("files-transfer"); without an account server the error is cleared and
  // announced again, with one the cache is trimmed to its limit.
  void run() override;

 private:
  void refresh_pending();

  AppState& state_;
  FileHub& hub_;
  EventSink& events_;
  CommandLog& log_;
};

}  // namespace qm::app
