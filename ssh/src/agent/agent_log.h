// ssh/src/agent/agent_log.h — the log of the agent protocol layer.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace qm::ssh::detail {

// The logger of target "qm_ssh::agent": the one the program registered under that name, else
// a new one on the default logger's sinks.
std::shared_ptr<spdlog::logger> agent_log();

}  // namespace qm::ssh::detail
