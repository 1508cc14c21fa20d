// app/state/settings_defaults.h — the default value of every setting.
#pragma once

#include <string>
#include <vector>

#include "qm/app/records/settings_record.h"

namespace qm::app {

// The eight default secret-file patterns, a new list on every call.
std::vector<std::string> default_secret_patterns();

// A new record holding every default: the settings of a device that never saved any.
Settings settings_default();

}  // namespace qm::app
