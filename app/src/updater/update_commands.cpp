/*
 * Exposes the updater's commands as thin calls into the hub and the check and install runs. A
 * check started here counts as manual, so its result comes back as a status without a system
 * notification.
 */
#include "qm/app/updater/update_commands.h"

#include "qm/app/updater/update_run.h"
#include "qm/platform/openers.h"

namespace qm::app {

UpdateStatus update_info(UpdateHub& hub) {
  return hub.status();
}

Result<UpdateStatus, CmdError> update_check(UpdaterServices& services) {
  return update_check_run(services, true);
}

Result<Nothing, CmdError> update_install(UpdaterServices& services) {
  QM_TRY(update_install_run(services));
  return Nothing{};
}

Result<Nothing, CmdError> update_open_site(UpdaterServices& services) {
  std::string address = services.config.site;
  // An existing fragment is cut off before the download anchor is added: a site ending in
  // "/app#top" becomes "/app#download".
  if (const auto hash = address.find('#'); hash != std::string::npos)
    address.resize(hash);
  address += "#download";
  if (auto opened = platform::open_link(services.spawner, address); !opened.ok())
    return fail(CmdError{ErrorCode::kInternal, opened.error().message()});
  return Nothing{};
}

}  // namespace qm::app
