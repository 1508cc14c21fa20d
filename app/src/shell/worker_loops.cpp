#include "qm/app/shell/worker_loops.h"

namespace qm::app::shell {

void run_pass_loop(WakeSource<Wake>& wakes, const PassLoop& loop) {
  std::optional<milliseconds> wait = loop.first_wait;
  for (;;) {
    if (wakes.receive(wait).outcome == WaitOutcome::kDisconnected)
      return;
    // Any number of wakes that arrived before the pass starts give this one pass.
    if (loop.drain)
      wakes.drain();
    wait = loop.pass();
  }
}

}  // namespace qm::app::shell
