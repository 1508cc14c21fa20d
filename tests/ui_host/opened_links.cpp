/*
 * Appends one entry per start request under a mutex, an empty string when the request has no
 * arguments, and hands readers a copy.
 */
#include "opened_links.h"

namespace qm::ui_host {

Result<void, platform::SpawnError> OpenedLinks::spawn_detached(
    const platform::SpawnRequest& request) {
  const std::lock_guard lock(mutex_);
  opened_.push_back(request.argv.empty() ? std::string() : request.argv.back());
  return {};
}

std::vector<std::string> OpenedLinks::opened() const {
  const std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace qm::ui_host
