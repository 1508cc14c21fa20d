// gitops/agent_socket_source.h — the SSH agent the program's own git children use. While the
// program serves an agent, every git child gets its socket as SSH_AUTH_SOCK, so that ssh inside
// git reaches the vault's keys (and, being our tracked child, signs without a confirmation).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace qm::gitops {

// Answers the socket of the agent the program serves, or none while it serves none.
using AgentSocketSource = std::function<std::optional<std::filesystem::path>()>;

// Replaces the source for every later git child; an empty one gives none. Returns only when no
// child's environment is being built with the earlier source, so its owner may go away after
// clearing it.
void set_agent_socket_source(AgentSocketSource source);

// What the current source answers; none without one.
std::optional<std::filesystem::path> agent_socket_for_children();

}  // namespace qm::gitops
