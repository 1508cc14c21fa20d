// app/command/state_check.h — the start-up check that every shared state the command table's
// rows take is registered, so that a forgotten registration stops the program at once instead
// of failing the first call that needs it.
#pragma once

#include <optional>
#include <string>

#include "qm/app/command/name_matcher.h"
#include "qm/app/command/state_registry.h"

namespace qm::app {

// The first state, in table order, that a row takes and `states` lacks, as the text start-up
// stops with: "start-up registered no <type> for `<field>` of command `<name>`"; nullopt when
// every one is registered.
std::optional<std::string> missing_state(const CommandTable& table, const StateRegistry& states);

}  // namespace qm::app
