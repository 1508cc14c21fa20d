#include "qm/app/command/invoke.h"

#include <future>

namespace qm::app {
namespace {

Answer wait_for(std::future<Answer>& answer) {
  return answer.get();
}

Reply reply_into(std::promise<Answer>& promise) {
  return Reply([&promise](Answer a) { promise.set_value(std::move(a)); });
}

}  // namespace

Answer invoke(Dispatcher& dispatcher, std::string_view name, std::string_view payload_json,
              const Headers& headers) {
  std::promise<Answer> promise;
  auto future = promise.get_future();
  if (!dispatcher.dispatch_text(std::string(name), payload_json, headers, "main",
                                reply_into(promise)))
    return error_text_answer(command_not_found_text(name));
  return wait_for(future);
}

Answer invoke_bytes(Dispatcher& dispatcher, std::string_view name, std::vector<std::uint8_t> body,
                    const Headers& headers) {
  std::promise<Answer> promise;
  auto future = promise.get_future();
  if (!dispatcher.dispatch(Call{std::string(name), std::move(body), headers, "main"},
                           reply_into(promise)))
    return error_text_answer(command_not_found_text(name));
  return wait_for(future);
}

std::string answer_line(const Answer& answer) {
  if (const auto* ok = std::get_if<JsonAnswer>(&answer))
    return "{\"ok\":" + ok->json + "}";
  if (const auto* secret = std::get_if<SecretJsonAnswer>(&answer))
    return "{\"ok\":" + std::string(secret->json.view()) + "}";
  if (const auto* bytes = std::get_if<BytesAnswer>(&answer))
    return "{\"ok\":{\"bytes\":" + std::to_string(bytes->bytes.size()) + "}}";
  return "{\"err\":" + std::get<ErrorAnswer>(answer).json + "}";
}

}  // namespace qm::app
