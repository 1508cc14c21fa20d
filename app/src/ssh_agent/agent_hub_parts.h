// The agent hub's private parts that its source files share: the one-shot cells a waiting
// request is answered through, and the key a request names.
#pragma once

#include <optional>
#include <string>

#include "qm/app/ssh_agent/agent_hub.h"

namespace qm::app {

// A one-shot answer: set once under the wake mutex.
struct AgentHub::AnswerCell {
  std::optional<ConfirmAnswer> value;
};
// A one-shot refusal of an unlock waiter, set under the wake mutex.
struct AgentHub::RefusalCell {
  bool refused = false;
};

// The key a request names, with what the hub needs of it.
struct AgentHub::Matched {
  std::string id;
  std::string name;
  std::string fingerprint;
  bool confirm = true;
  const CachedKey* cached = nullptr;  // set while the vault is locked
};

}  // namespace qm::app
