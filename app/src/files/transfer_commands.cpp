#include "qm/app/files/transfer_commands.h"

namespace qm::app {

TransferStatus file_transfer(std::reference_wrapper<FileHub> hub) {
  return hub.get().status();
}

Nothing file_transfer_pause(std::reference_wrapper<FileHub> hub,
                            std::reference_wrapper<AppHandle> app, bool paused) {
  hub.get().set_paused(paused, app.get().events());
  return Nothing{};
}

}  // namespace qm::app
