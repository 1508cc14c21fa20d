// app/table/app_rows.h — the commands of the about page and the window shell.
#pragma once

#include <array>

#include "qm/app/about/about_commands.h"
#include "qm/app/about/about_vocabulary.h"
#include "qm/app/about/autostart_commands.h"
#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/shell/shell_commands.h"
#include "qm/app/vault/secret_args.h"

namespace qm::app {

// Builds the compile-time command table for the about page, autostart and hiding the panel;
// `program_commands()` serves it once `join_rows` has merged it with the other areas. Each row
// ties a command name and mode to a body function, then lists that body's parameters in their
// declaration order. The array's size is deduced from the rows, so a new row needs no count.
// Account deletion takes the password through `arg_secret`, while the full reset takes no argument
// at all.
inline constexpr std::array kAppRows = {
    command<"app_info", Mode::kDirect, &app_info, StateParam<AppState, "state">,
            StateParam<AboutServices, "about">>(),
    command<"app_open_dir", Mode::kDirect, &app_open_dir, StateParam<AppState, "state">,
            StateParam<AboutServices, "about">, ArgParam<"which", arg_enum<AppDir>>>(),
    command<"reset_all_data", Mode::kPool, &reset_all_data, StateParam<AppState, "state">,
            StateParam<ChangeNotifier, "notifier">, StateParam<AboutServices, "about">>(),
    command<"delete_account", Mode::kPool, &delete_account, StateParam<AppState, "state">,
            StateParam<ChangeNotifier, "notifier">, StateParam<AboutServices, "about">,
            ArgParam<"password", arg_secret>>(),
    command<"autostart_get", Mode::kDirect, &autostart_get,
            StateParam<AutostartService, "autostart">>(),
    command<"autostart_set", Mode::kDirect, &autostart_set,
            StateParam<AutostartService, "autostart">, ArgParam<"enabled", arg_bool>>(),
    command<"hide_panel", Mode::kDirect, &hide_panel, AppParam>(),
};

}  // namespace qm::app
