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

// The windows need a bridge before the dispatcher that answers it exists; this one forwards to
// the adapter set once start-up has built it. Pages call only after their window loaded, which
// happens on the main loop after start-up returned.
class LateBridge final : public framework::CommandHandler {
 public:
  void set(BridgeAdapter& target) { target_ = &target; }
  void call(framework::BridgeCall call, framework::Reply reply) override;

 private:
  BridgeAdapter* target_ = nullptr;
};

}  // namespace qm::app::desktop
