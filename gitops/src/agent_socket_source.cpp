// gitops/agent_socket_source.cpp — the process-wide source of the agent socket for git children.
#include "qm/gitops/agent_socket_source.h"

#include <mutex>

namespace qm::gitops {
namespace {

std::mutex& source_mutex() {
  static std::mutex m;
  return m;
}

AgentSocketSource& current_source() {
  static AgentSocketSource source;
  return source;
}

}  // namespace

void set_agent_socket_source(AgentSocketSource source) {
  std::lock_guard lock(source_mutex());
  current_source() = std::move(source);
}

std::optional<std::filesystem::path> agent_socket_for_children() {
  // The source is asked under the lock, so that clearing it waits for a call under way.
  std::lock_guard lock(source_mutex());
  if (!current_source())
    return std::nullopt;
  return current_source()();
}

}  // namespace qm::gitops
