// app/updater/update_run.h — the updater's work: the manifest check, the notice of a new
// version, the download with its verification and the installation, and the tray's update.
#pragma once

#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/app/updater/updater_services.h"
#include "qm/core/result.h"

namespace qm::app {

// One check of the manifest. "busy" while another check or an installation runs; "update" with
// the user's message when it fails (recorded in the hub, the next automatic check an hour on).
// A newer version is announced once; with `manual` false also by desktop notification.
Result<UpdateStatus, CmdError> update_check_run(UpdaterServices& services, bool manual);

// Tells the user once about the version: remembered in the settings, and shown as a desktop
// notification when `notify` is set.
void update_notify_once(UpdaterServices& services, std::string_view version, bool notify);

// Shows one desktop notification; a failure is logged and otherwise ignored.
void update_notify(UpdaterServices& services, std::string_view title, std::string_view body);

// The pending release (after a check when none is known) downloaded with progress, verified
// against the built-in key before anything is written, installed over the program file, then
// the program restarted with the vault locked. "up_to_date" when there is nothing newer.
Result<void, CmdError> update_install_run(UpdaterServices& services);

// The tray's update: the installation above, with a failure told by desktop notification.
void update_tray_task(UpdaterServices& services);

// The windows' side of an installation: logs, locks the vault and runs the clean-up before exit.
void update_before_exit(UpdaterServices& services);

}  // namespace qm::app
