#include "qm/app/command/answer.h"

#include <cassert>

#include "qm/core/json/json_writer.h"

namespace qm::app {

ErrorAnswer error_text_answer(std::string_view text) {
  core::JsonWriter w;
  w.string(text);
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
