// app/command/dispatcher.h — the single entry from the user interface into the back end.
#pragma once

#include <string>
#include <string_view>

#include "qm/app/command/answer.h"
#include "qm/app/command/call.h"
#include "qm/app/command/command.h"
#include "qm/app/command/name_matcher.h"

namespace qm::app {

class Dispatcher {
 public:
  Dispatcher(CommandTable table, CommandContext context) : table_(table), context_(context) {}

  // Handles one call: the name is looked up once, and the call is answered exactly once through
  // the reply, before returning for a direct command, from the runtime for the others. A name
  // that is no command answers "Command {} not found".
  void dispatch(Call call, Reply reply);

  // As dispatch, for a payload that is still JSON text. A text that does not parse answers
  // "invalid JSON payload for command `{}`" (followed by ": duplicate field `{}`" when a member
  // is named twice) and the body does not run.
  void dispatch_text(std::string name, std::string_view payload_json, Headers headers,
                     std::string window_label, Reply reply);

  CommandContext& context() { return context_; }

 private:
  CommandTable table_;
  CommandContext context_;
};

// The text the bridge answers for a name that is no command.
std::string command_not_found_text(std::string_view name);

}  // namespace qm::app
