#include "qm/app/command/invoke_script.h"

#include <istream>
#include <ostream>
#include <string>

#include "qm/app/command/invoke.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/util/secure_memory.h"
#include "qm/core/util/stack_scrub.h"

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

// A request line may hold a password or a Secret Key: it lives in a buffer that is zeroed
// whenever it grows, and is zeroed once its call is answered.
using LineText = std::basic_string<char, std::char_traits<char>, ZeroingAllocator<char>>;

BridgeAnswer call_line(Dispatcher& dispatcher, std::string_view line) {
  // A member named twice ("cmd", or a secret argument) is refused rather than read as its last.
  auto parsed = core::json_parse_strict(line);
  if (!parsed.ok())
    return error_text_answer("invalid call line: " + parsed.error().message());
  // What the call does not take out of the request is zeroed with it.
  core::WipedJson request(std::move(parsed).value());
  const auto cmd = request->find("cmd");
  if (!request->is_object() || cmd == request->end() || !cmd->is_string())
    return error_text_answer("invalid call line: expected {\"cmd\": name, \"args\": payload}");
  const std::string name = cmd->get<std::string>();
  const auto args = request->find("args");
  // The arguments move into the call, which zeroes them when it is done.
  Payload payload = args == request->end() ? nlohmann::json::object() : std::move(*args);

  return invoke_call(dispatcher, Call{name, std::move(payload), {}, "main"});
}

// The text of a secret answer goes into the stream piece by piece, with no copy of our own; a
// stream that may keep secrets zeroes its buffer (the one of qm-invoke does).
void write_answer(std::ostream& out, const BridgeAnswer& answer) {
  if (const auto* secret = std::get_if<SecretJsonAnswer>(&answer))
    out << "{\"ok\":" << secret->json.view() << "}\n";
  else
    out << answer_line(answer) << '\n';
}

}  // namespace

void run_invoke_script(Dispatcher& dispatcher, RecordingEventSink& events, std::istream& in,
                       std::ostream& out) {
  LineText line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == LineText::npos)
      continue;
    const BridgeAnswer answer = call_line(dispatcher, line);
    secure_zero(line.data(), line.capacity());
    // The parser's buffers on the stack held the line's secrets too.
    scrub_stack();
    write_answer(out, answer);
    for (const RecordedEvent& e : events.take())
      out << event_line(e) << '\n';
    out.flush();
  }
}

}  // namespace qm::app
