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

namespace qm::framework {

struct BridgeCall {
  std::string command;
  // Either the JSON text of the argument object or the raw request body.
  std::variant<std::string, std::vector<std::uint8_t>> payload;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string window_label;                    // the window whose page called
};

struct JsonAnswer {
  std::string json;
  // The text holds a secret: every buffer the framework copies it into is zeroed once the
  // page has it, and so is this one.
  bool wipe_after_delivery = false;
};
struct BytesAnswer {
  std::vector<std::uint8_t> bytes;
};
struct ErrorAnswer {
  std::string json;  // a CmdError object or a plain JSON string
};
using BridgeAnswer = std::variant<JsonAnswer, BytesAnswer, ErrorAnswer>;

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
