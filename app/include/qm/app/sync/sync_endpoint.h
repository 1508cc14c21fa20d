// app/sync/sync_endpoint.h — the account server that new connections of this device reach,
// registered once at start-up beside AppState (`registry.manage<SyncEndpoint>(endpoint)`) and
// taken in a command row as `StateParam<SyncEndpoint, "endpoint">`.
#pragma once

#include <string>

#include "qm/core/sync/sync_client.h"

namespace qm::app {

struct SyncEndpoint {
  // Not normalised here: the client does that when it is made.
  std::string server_url;
  core::sync::SyncClientOptions options;
};

// The program's endpoint: the process-wide default server address (the build's, or
// QM_SERVER_URL when set) with the client's default time-outs and limits.
SyncEndpoint program_sync_endpoint();

}  // namespace qm::app
