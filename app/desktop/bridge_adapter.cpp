#include "bridge_adapter.h"

#include <memory>

namespace qm::app::desktop {
namespace {

framework::BridgeAnswer to_bridge(Answer answer) {
  if (auto* json = std::get_if<JsonAnswer>(&answer))
    return framework::JsonAnswer{std::move(json->json)};
  if (auto* bytes = std::get_if<BytesAnswer>(&answer))
    return framework::BytesAnswer{std::move(bytes->bytes)};
  return framework::ErrorAnswer{std::move(std::get<ErrorAnswer>(answer).json)};
}

}  // namespace

void BridgeAdapter::call(framework::BridgeCall call, framework::Reply reply) {
  if (dispatcher_.find(call.command) == nullptr) {
    reply.answer(
        framework::ErrorAnswer{error_text_answer(command_not_found_text(call.command)).json});
    return;
  }
  // Both reply handles answer at most once; the framework's also answers if ours is dropped.
  auto shared = std::make_shared<framework::Reply>(std::move(reply));
  Reply answer([shared](Answer a) { shared->answer(to_bridge(std::move(a))); });
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.payload)) {
    dispatcher_.dispatch(
        Call{call.command, std::move(*bytes), std::move(call.headers), call.window_label},
        std::move(answer));
  } else {
    dispatcher_.dispatch_text(call.command, std::get<std::string>(call.payload),
                              std::move(call.headers), call.window_label, std::move(answer));
  }
}

}  // namespace qm::app::desktop
