/*
 * Looks for a command whose needed state was not registered at start-up. The text names the first
 * such need in table order; nullopt means that every need is met.
 */
#include "qm/app/command/state_check.h"

namespace qm::app {

std::optional<std::string> missing_state(const CommandTable& table, const StateRegistry& states) {
  for (const CommandEntry& entry : table.entries) {
    for (const StateNeed& need : entry.needs) {
      if (!need.registered(states))
        return "start-up registered no " + std::string(need.type) + " for `" +
               std::string(need.field) + "` of command `" + std::string(entry.name) + "`";
    }
  }
  return std::nullopt;
}

}  // namespace qm::app
