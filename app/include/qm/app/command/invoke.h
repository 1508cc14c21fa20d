// app/command/invoke.h — calling a command without a window, as the tests and the scripted
// front end do: the same dispatcher, an answer handed back to the caller.
#pragma once

#include <string_view>

#include "qm/app/command/answer.h"
#include "qm/app/command/call.h"
#include "qm/app/command/dispatcher.h"

namespace qm::app {

// Calls the command and waits for its one answer, whatever its mode. A name that is no command
// answers "Command {} not found", as through the bridge.
BridgeAnswer invoke(Dispatcher& dispatcher, std::string_view name, std::string_view payload_json,
                    const Headers& headers = {});
// As invoke, with a raw byte body as the payload.
BridgeAnswer invoke_bytes(Dispatcher& dispatcher, std::string_view name,
                          std::vector<std::uint8_t> body, const Headers& headers = {});
// As invoke, for a call already made (its payload parsed or raw).
BridgeAnswer invoke_call(Dispatcher& dispatcher, Call call);

// The answer as one JSON value: {"ok": result} or {"err": error value}; a raw-bytes answer is
// given as {"ok": {"bytes": <length>}}. The line of a secret answer holds the secret: the caller
// wipes it once written.
std::string answer_line(const BridgeAnswer& answer);

}  // namespace qm::app
