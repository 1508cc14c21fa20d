// app/command/answer.h — the answer of a call and the handle that delivers it. Both are the
// bridge's own (framework/bridge.h), so that an answer travels from a command body to the page
// unchanged; the scripted front end and the tests take the same answers.
#pragma once

#include <functional>
#include <string_view>

#include "qm/framework/bridge.h"

namespace qm::app {

using framework::BridgeAnswer;
using framework::BytesAnswer;
using framework::ErrorAnswer;
using framework::JsonAnswer;
using framework::Reply;
using framework::SecretJsonAnswer;

// The error answer holding a plain text as a JSON string.
ErrorAnswer error_text_answer(std::string_view text);

// The answer of a call whose task or blocking job ended abnormally.
inline constexpr std::string_view kTaskPanickedText = "blocking task panicked";

// A handle that delivers the one answer of a call to `sink`; released without an answer (a
// wrapper that ended abnormally) it delivers the "blocking task panicked" error, so that no
// caller waits for ever.
Reply reply_to(std::function<void(BridgeAnswer)> sink);

}  // namespace qm::app
