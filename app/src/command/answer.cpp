#include "qm/app/command/answer.h"

#include <cassert>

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

Reply::~Reply() {
  if (sink_)
    answer(error_text_answer(kTaskPanickedText));
}

void Reply::answer(Answer answer) {
  assert(sink_ && "a call is answered once");
  if (!sink_)
    return;
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(answer));
}

}  // namespace qm::app
