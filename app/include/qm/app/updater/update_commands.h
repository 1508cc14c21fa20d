// app/updater/update_commands.h — the update commands: the state, a check now, installing the
// newer release, and the download site.
#pragma once

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/updater/updater_services.h"
#include "qm/core/result.h"

namespace qm::app {

// `update_info`: the updater's state; never fails.
UpdateStatus update_info(UpdateHub& hub);

// `update_check`: a check of the manifest now, answering the state after it; "busy" or
// "update".
Result<UpdateStatus, CmdError> update_check(UpdaterServices& services);

// `update_install`: downloads, verifies and installs the newer release, then restarts the
// program; "busy", "up_to_date" or "update".
Result<Nothing, CmdError> update_install(UpdaterServices& services);

// `update_open_site`: the download site's "#download" page in the default browser; "internal"
// with the opener's text when it cannot be started.
Result<Nothing, CmdError> update_open_site(UpdaterServices& services);

}  // namespace qm::app
