#include "bridge_adapter.h"

#include <algorithm>
#include <memory>

namespace qm::app::desktop {
namespace {

framework::BridgeAnswer to_bridge(Answer answer) {
  if (auto* json = std::get_if<JsonAnswer>(&answer))
    return framework::JsonAnswer{std::move(json->json)};
  if (auto* bytes = std::get_if<BytesAnswer>(&answer))
    return framework::BytesAnswer{std::move(bytes->bytes)};
  if (auto* secret = std::get_if<SecretJsonAnswer>(&answer)) {
    // Room beyond the small-string buffer, so that the moves on the way to the page hand the
    // one heap buffer along and leave no copy behind; the framework wipes it after delivery.
    std::string json;
    json.reserve(std::max<std::size_t>(secret->json.size(), 64));
    json.assign(secret->json.view());
    return framework::JsonAnswer{std::move(json), true};
  }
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

void LateBridge::call(framework::BridgeCall call, framework::Reply reply) {
  // A call before start-up finished is answered by the dropped reply handle.
  if (target_ != nullptr)
    target_->call(std::move(call), std::move(reply));
}

}  // namespace qm::app::desktop
