#include "qm/app/command/answer.h"

#include "qm/core/json/json_writer.h"
#include "qm/core/util/utf8.h"

namespace qm::app {

ErrorAnswer error_text_answer(std::string_view text) {
  core::JsonWriter w;
  // Error texts echo what they were given (a parser's "last read", a path): the answer must
  // still be UTF-8, so ill-formed bytes become U+FFFD.
  w.string(lossy_utf8(text));
  return {w.take()};
}

Reply reply_to(std::function<void(BridgeAnswer)> sink) {
  return Reply(std::move(sink), error_text_answer(kTaskPanickedText).json);
}

}  // namespace qm::app
