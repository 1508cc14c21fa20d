/*
 * Supplies the default server URL together with default-constructed client options.
 */
#include "qm/app/sync/sync_endpoint.h"

#include "qm/core/sync/server_url.h"

namespace qm::app {

SyncEndpoint program_sync_endpoint() {
  return {core::sync::default_server_url(), {}};
}

}  // namespace qm::app
