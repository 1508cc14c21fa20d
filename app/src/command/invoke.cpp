/*
 * Calls a command synchronously and renders its answer as one line of text. The three invoke
 * functions differ only in how the call is built; each passes through answer_of, which blocks
 * until the reply is answered. They must not run on a thread that the handler needs in order to
 * answer.
 */
#include "qm/app/command/invoke.h"

#include <future>

namespace qm::app {
namespace {

// Dispatches through `send` and waits for the call's one answer.
template <class Send>
BridgeAnswer answer_of(Send send) {
  // The sink refers to this local promise, which is sound because get() keeps the frame alive
  // until the answer is set. A second answer would make set_value throw.
  std::promise<BridgeAnswer> promise;
  auto future = promise.get_future();
  send(reply_to([&promise](BridgeAnswer a) { promise.set_value(std::move(a)); }));
  return future.get();
}

}  // namespace

BridgeAnswer invoke(Dispatcher& dispatcher, std::string_view name, std::string_view payload_json,
                    const Headers& headers) {
  return answer_of([&](Reply reply) {
    dispatcher.dispatch_text(std::string(name), payload_json, headers, "main", std::move(reply));
  });
}

BridgeAnswer invoke_bytes(Dispatcher& dispatcher, std::string_view name,
                          std::vector<std::uint8_t> body, const Headers& headers) {
  return answer_of([&](Reply reply) {
    dispatcher.dispatch(Call{std::string(name), std::move(body), headers, "main"},
                        std::move(reply));
  });
}

BridgeAnswer invoke_call(Dispatcher& dispatcher, Call call) {
  return answer_of([&](Reply reply) { dispatcher.dispatch(std::move(call), std::move(reply)); });
}

std::string answer_line(const BridgeAnswer& answer) {
  if (const auto* ok = std::get_if<JsonAnswer>(&answer))
    return "{\"ok\":" + ok->json + "}";
  if (const auto* secret = std::get_if<SecretJsonAnswer>(&answer)) {
    // One buffer, no temporaries: the caller has a single text to wipe.
    std::string line;
    // The 7 covers the six characters of {"ok": and the closing brace, so the line never grows and
    // leaves no old buffer behind.
    line.reserve(secret->json.size() + 7);
    line.append("{\"ok\":").append(secret->json.view()).append("}");
    return line;
  }
  // Only the size is shown: three bytes give {"ok":{"bytes":3}}.
  if (const auto* bytes = std::get_if<BytesAnswer>(&answer))
    return "{\"ok\":{\"bytes\":" + std::to_string(bytes->bytes.size()) + "}}";
  return "{\"err\":" + std::get<ErrorAnswer>(answer).json + "}";
}

}  // namespace qm::app
