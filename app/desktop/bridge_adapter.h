// app/desktop/bridge_adapter.h — hands the calls of the program's pages to the dispatcher.
#pragma once

#include "qm/app/command/dispatcher.h"
#include "qm/framework/bridge.h"

namespace qm::app::desktop {

class BridgeAdapter final : public framework::CommandHandler {
 public:
  explicit BridgeAdapter(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
  // Never logs the payload or the answer: both may hold secrets.
  void call(framework::BridgeCall call, framework::Reply reply) override;

 private:
  Dispatcher& dispatcher_;
};

}  // namespace qm::app::desktop
