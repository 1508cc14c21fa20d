/*
 * Routes page calls to the dispatcher by the kind of payload, bytes or text, moving the reply
 * handle along with the call.
 */
#include "bridge_adapter.h"

namespace qm::app::desktop {

void BridgeAdapter::call(framework::BridgeCall call, framework::Reply reply) {
  // The held type decides, not the size: an empty byte payload still goes to dispatch.
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.payload)) {
    dispatcher_.dispatch(
        Call{call.command, std::move(*bytes), std::move(call.headers), call.window_label},
        std::move(reply));
  } else {
    dispatcher_.dispatch_text(call.command, std::get<std::string>(call.payload),
                              std::move(call.headers), call.window_label, std::move(reply));
  }
}

void LateBridge::call(framework::BridgeCall call, framework::Reply reply) {
  // A call before start-up finished is answered by the dropped reply handle.
  if (target_ != nullptr)
    target_->call(std::move(call), std::move(reply));
}

}  // namespace qm::app::desktop
