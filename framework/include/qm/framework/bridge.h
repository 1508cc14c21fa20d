// framework/bridge.h — calls from the program's pages into the back end, and their answers.
//
// A page calls a command by name with either a JSON text of arguments or a raw byte body, plus
// request headers. The back end answers every call exactly once, with JSON text, raw bytes, or
// an error value (a JSON text too). The framework knows nothing of what the commands do.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/util/secret.h"

namespace qm::framework {

// One call as the page made it. Move-only: the payload may hold a secret typed into the page,
// and every call zeroes its payload when it is released, whoever holds it last.
struct BridgeCall {
  BridgeCall() = default;
  BridgeCall(BridgeCall&&) noexcept = default;
  BridgeCall& operator=(BridgeCall&& other) noexcept;
  BridgeCall(const BridgeCall&) = delete;
  BridgeCall& operator=(const BridgeCall&) = delete;
  ~BridgeCall();

  std::string command;
  // Either the JSON text of the argument object or the raw request body.
  std::variant<std::string, std::vector<std::uint8_t>> payload;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string window_label;                    // the window whose page called
};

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
// A failure: the JSON text of an error object, or a JSON string.
struct ErrorAnswer {
  std::string json;
  friend bool operator==(const ErrorAnswer&, const ErrorAnswer&) = default;
};
// A success whose result holds a secret (a revealed field, a Secret Key, a recovery kit): the
// JSON text lives in a zeroing buffer, and every copy the framework makes on the way to the page
// is zeroed once the page has it.
struct SecretJsonAnswer {
  SecretString json;
  friend bool operator==(const SecretJsonAnswer& a, const SecretJsonAnswer& b) {
    return a.json.view() == b.json.view();
  }
};
// The one answer of a call.
using BridgeAnswer = std::variant<JsonAnswer, BytesAnswer, ErrorAnswer, SecretJsonAnswer>;

// The answer handle of one call. Answers at most once; a handle dropped without an answer
// answers with the fallback error so that no page waits forever.
class Reply {
 public:
  using Sink = std::function<void(BridgeAnswer)>;
  Reply(Sink sink, std::string fallback_error_json);
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  // Delivers the answer; later calls are ignored. Safe from any thread.
  void answer(BridgeAnswer answer);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The back end's side of the bridge.
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // Called on the main thread for every call from a page of the program's own origin.
  virtual void call(BridgeCall call, Reply reply) = 0;
};

}  // namespace qm::framework
