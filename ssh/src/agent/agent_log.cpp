// ssh/src/agent/agent_log.cpp — the log target of the agent protocol layer.
#include "agent_log.h"

namespace qm::ssh::detail {

std::shared_ptr<spdlog::logger> agent_log() {
  constexpr const char* kTarget = "qm_ssh::agent";
  if (auto existing = spdlog::get(kTarget))
    return existing;
  auto base = spdlog::default_logger();
  auto logger =
      std::make_shared<spdlog::logger>(kTarget, base->sinks().begin(), base->sinks().end());
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered it first; use that one.
    if (auto existing = spdlog::get(kTarget))
      return existing;
  }
  return logger;
}

}  // namespace qm::ssh::detail
