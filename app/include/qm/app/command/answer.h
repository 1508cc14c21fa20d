// app/command/answer.h — the one answer of a call, and the handle that delivers it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm/core/util/secret.h"

namespace qm::app {

// A success whose result is JSON text in the compact form.
struct JsonAnswer {
  std::string json;
  friend bool operator==(const JsonAnswer&, const JsonAnswer&) = default;
};
// A success whose result is raw bytes (file contents, thumbnails).
struct BytesAnswer {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const BytesAnswer&, const BytesAnswer&) = default;
};
// A failure: the JSON text of a CmdError object, or a JSON string for the failures of the
// dispatcher, the argument readers and the result writer.
struct ErrorAnswer {
  std::string json;
  friend bool operator==(const ErrorAnswer&, const ErrorAnswer&) = default;
};
// A success whose result holds a secret (a revealed field, a Secret Key, a recovery kit): the
// JSON text lives in a zeroing buffer, and whoever delivers it wipes every copy it makes once
// the page has it.
struct SecretJsonAnswer {
  SecretString json;
  friend bool operator==(const SecretJsonAnswer& a, const SecretJsonAnswer& b) {
    return a.json.view() == b.json.view();
  }
};
using Answer = std::variant<JsonAnswer, BytesAnswer, ErrorAnswer, SecretJsonAnswer>;

// The error answer holding a plain text as a JSON string.
ErrorAnswer error_text_answer(std::string_view text);

// The answer of a call whose task or blocking job ended abnormally.
inline constexpr std::string_view kTaskPanickedText = "blocking task panicked";

// Delivers the answer of one call, exactly once: the first answer goes to the sink, a handle
// that is released without an answer delivers the "blocking task panicked" error, so that no
// page waits for ever whichever way a wrapper ends. Move-only; used by one thread at a time.
class Reply {
 public:
  using Sink = std::function<void(Answer)>;

  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  Reply(Reply&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }
  Reply& operator=(Reply&&) = delete;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  // Delivers the answer. A second answer is a fault of the program; it is dropped.
  void answer(Answer answer);
  bool answered() const { return !sink_; }

 private:
  Sink sink_;
};

}  // namespace qm::app
