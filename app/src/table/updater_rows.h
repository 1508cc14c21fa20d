// app/table/updater_rows.h — the updater's commands: its state, a check now, installing the newer
// release and the download site.
#pragma once

#include <array>

#include "qm/app/command/command.h"
#include "qm/app/updater/update_commands.h"

namespace qm::app {

using UpdaterParam = StateParam<UpdaterServices, "updater">;

inline constexpr std::array kUpdaterRows = {
    command<"update_info", Mode::kDirect, &update_info, StateParam<UpdateHub, "hub">>(),
    command<"update_check", Mode::kTask, &update_check, UpdaterParam>(),
    command<"update_install", Mode::kPool, &update_install, UpdaterParam>(),
    command<"update_open_site", Mode::kDirect, &update_open_site, UpdaterParam>(),
};

}  // namespace qm::app
