// The desktop shell's commands: the global shortcuts of the settings page.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/shell/shortcut_commands.h"
#include "qm/app/shell/shortcut_vocabulary.h"

namespace qm::app {

// Ties the global-shortcut commands to bodies in the nested `shell` namespace. The label in
// `StateParam` isn't fixed by the type: `ShortcutService` is labelled "state" in `set_shortcut`
// and "shortcuts" in the other two rows. Only `set_shortcut` also receives the app.
inline constexpr std::array kShellRows = {
    command<"shortcut_info", Mode::kDirect, &shell::shortcut_info,
            StateParam<shell::ShortcutService, "shortcuts">>(),
    command<"set_shortcut", Mode::kDirect, &shell::set_shortcut, AppParam,
            StateParam<shell::ShortcutService, "state">, ArgParam<"which", arg_enum<shell::Which>>,
            ArgParam<"accel", arg_string>>(),
    command<"pause_shortcuts", Mode::kDirect, &shell::pause_shortcuts,
            StateParam<shell::ShortcutService, "shortcuts">, ArgParam<"paused", arg_bool>>(),
};

}  // namespace qm::app
