/*
 * Forwards transfer status queries and pause requests from commands to the hub.
 */
#include "qm/app/files/transfer_commands.h"

namespace qm::app {

TransferStatus file_transfer(FileHub& hub) {
  return hub.status();
}

Nothing file_transfer_pause(FileHub& hub, AppHandle& app, bool paused) {
  hub.set_paused(paused, app.events());
  return Nothing{};
}

}  // namespace qm::app
