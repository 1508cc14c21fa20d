#include "qm/app/command/invoke_script.h"

#include <istream>
#include <ostream>
#include <string>

#include "qm/app/command/invoke.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/util/secure_memory.h"

namespace qm::app {
namespace {

std::string event_line(const RecordedEvent& e) {
  core::JsonWriter w;
  w.begin_object();
  w.key("event");
  w.string(e.name);
  w.key("target");
  if (e.label)
    w.string(*e.label);
  else
    w.null();
  w.end_object();
  std::string line = w.take();
  // The payload is JSON text already; it goes in as it is.
  line.pop_back();
  return line + ",\"payload\":" + e.payload_json + "}";
}

BridgeAnswer call_line(Dispatcher& dispatcher, const std::string& line) {
  // A member named twice ("cmd", or a secret argument) is refused rather than read as its last.
  auto request = core::json_parse_strict(line);
  if (!request.ok())
    return error_text_answer("invalid call line: " + request.error().message());
  const auto cmd = request->find("cmd");
  if (!request->is_object() || cmd == request->end() || !cmd->is_string())
    return error_text_answer("invalid call line: expected {\"cmd\": name, \"args\": payload}");
  const std::string name = cmd->get<std::string>();
  const auto args = request->find("args");
  nlohmann::json payload = args == request->end() ? nlohmann::json::object() : *args;

  return invoke_call(dispatcher, Call{name, std::move(payload), {}, "main"});
}

}  // namespace

void run_invoke_script(Dispatcher& dispatcher, RecordingEventSink& events, std::istream& in,
                       std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    const BridgeAnswer answer = call_line(dispatcher, line);
    std::string text = answer_line(answer);
    out << text << '\n';
    if (std::holds_alternative<SecretJsonAnswer>(answer))
      secure_zero(text.data(), text.capacity());
    for (const RecordedEvent& e : events.take())
      out << event_line(e) << '\n';
    out.flush();
  }
}

}  // namespace qm::app
