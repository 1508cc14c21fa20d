// The web-app commands: the saved list and the web-app window.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/webapps/webapp_commands.h"

namespace qm::app {

using WebAppHubParam = StateParam<WebAppHub, "hub">;
using WebAppStateParam = StateParam<AppState, "state">;

// Ties the web-app commands to their bodies: some edit the saved list through `AppState`, others
// drive the window through `WebAppHub`. "webapp_open" and "webapp_activate" share the body
// `webapp_open`, so a change to that function affects both commands. `webapp_save` takes an
// optional `id` but requires `name` and `url`. `webapp_move` reads `delta` as a signed number, so
// -1 and 1 ask for opposite directions. The counterpart of `webapp_back`, "webapp_forward", has
// its row in `kBuiltinRows`; adding it here as well would declare the name twice in the joined
// table.
inline constexpr std::array kWebAppRows = {
    command<"webapp_list", Mode::kDirect, &webapp_list, WebAppStateParam>(),
    command<"webapp_save", Mode::kDirect, &webapp_save, AppParam, WebAppStateParam, WebAppHubParam,
            ArgParam<"id", arg_opt_string>, ArgParam<"name", arg_string>,
            ArgParam<"url", arg_string>>(),
    command<"webapp_move", Mode::kDirect, &webapp_move, AppParam, WebAppStateParam,
            ArgParam<"id", arg_string>, ArgParam<"delta", arg_i32>>(),
    command<"webapp_delete", Mode::kPool, &webapp_delete, WebAppHubParam,
            ArgParam<"id", arg_string>>(),
    command<"webapp_open", Mode::kPool, &webapp_open, WebAppStateParam, WebAppHubParam,
            ArgParam<"id", arg_string>>(),
    command<"webapp_activate", Mode::kPool, &webapp_open, WebAppStateParam, WebAppHubParam,
            ArgParam<"id", arg_string>>(),
    command<"webapp_active", Mode::kDirect, &webapp_active, WebAppHubParam>(),
    command<"webapp_url", Mode::kPool, &webapp_url, WebAppHubParam>(),
    command<"webapp_back", Mode::kDirect, &webapp_back, WebAppHubParam>(),
    command<"webapp_reload", Mode::kDirect, &webapp_reload, WebAppHubParam>(),
    command<"webapp_hide", Mode::kDirect, &webapp_hide, WebAppHubParam>(),
    command<"webapp_external", Mode::kPool, &webapp_external, WebAppStateParam, WebAppHubParam,
            StateParam<platform::Spawner, "spawner">>(),
    command<"webapp_manager", Mode::kDirect, &webapp_manager, AppParam>(),
};

}  // namespace qm::app
