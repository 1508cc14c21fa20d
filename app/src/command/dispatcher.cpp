#include "qm/app/command/dispatcher.h"

#include "qm/core/json/json_parse.h"

namespace qm::app {

void Dispatcher::dispatch(Call call, Reply reply) {
  const CommandEntry* entry = table_.find(call.name);
  if (entry == nullptr) {
    reply.answer(error_text_answer(command_not_found_text(call.name)));
    return;
  }
  entry->handler(context_, std::move(call), std::move(reply));
}

void Dispatcher::dispatch_text(std::string name, std::string_view payload_json, Headers headers,
                               std::string window_label, Reply reply) {
  const CommandEntry* entry = table_.find(name);
  if (entry == nullptr) {
    reply.answer(error_text_answer(command_not_found_text(name)));
    return;
  }
  // A member named twice is refused: taking either copy could run the command on a value the
  // sender did not mean (a second "password", say).
  auto payload = core::json_parse_strict(payload_json);
  if (!payload.ok()) {
    std::string text = "invalid JSON payload for command `" + name + "`";
    if (payload.error().message().starts_with("duplicate field"))
      text += ": " + payload.error().message();
    reply.answer(error_text_answer(text));
    return;
  }
  entry->handler(context_,
                 Call{std::move(name), std::move(payload).value(), std::move(headers),
                      std::move(window_label)},
                 std::move(reply));
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace qm::app
