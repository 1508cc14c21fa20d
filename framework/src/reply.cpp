/*
 * Passes at most one answer to a sink: the first wins, and destroying an unanswered Reply sends
 * its fallback error.
 */
#include <atomic>
#include <mutex>

#include "qm/framework/bridge.h"

namespace qm::framework {

struct Reply::State {
  std::mutex mutex;
  Sink sink;
  std::string fallback;
  bool answered = false;
};

Reply::Reply(Sink sink, std::string fallback_error_json) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->fallback = std::move(fallback_error_json);
}

Reply::~Reply() {
  // A moved-from Reply has no state and sends nothing.
  if (state_)
    answer(ErrorAnswer{state_->fallback});
}

void Reply::answer(BridgeAnswer answer) {
  if (!state_)
    return;
  // Called after the lock is released, so the sink may re-enter answer without deadlock.
  Sink sink;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->answered)
      return;
    state_->answered = true;
    sink = std::move(state_->sink);
  }
  if (sink)
    sink(std::move(answer));
}

}  // namespace qm::framework
