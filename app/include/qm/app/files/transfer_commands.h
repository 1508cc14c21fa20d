// app/files/transfer_commands.h — the transfer status the files page shows and the pause of
// uploads.
#pragma once

#include "qm/app/command/app_handle.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/files/file_hub.h"

namespace qm::app {

// `file_transfer`: a copy of the status as the "files" thread last left it.
TransferStatus file_transfer(FileHub& hub);

// `file_transfer_pause`: sets the pause, sends "files-transfer"; resuming wakes the thread.
Nothing file_transfer_pause(FileHub& hub, AppHandle& app, bool paused);

}  // namespace qm::app
