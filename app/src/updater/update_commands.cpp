#include "qm/app/updater/update_commands.h"

#include "qm/app/updater/update_run.h"
#include "qm/platform/openers.h"

namespace qm::app {

UpdateStatus update_info(std::reference_wrapper<UpdateHub> hub) {
  return hub.get().status();
}

Result<UpdateStatus, CmdError> update_check(UpdaterServicesRef services) {
  return update_check_run(services.get(), true);
}

Result<Nothing, CmdError> update_install(UpdaterServicesRef services) {
  QM_TRY(update_install_run(services.get()));
  return Nothing{};
}

Result<Nothing, CmdError> update_open_site(UpdaterServicesRef services) {
  std::string address = services.get().config.site;
  if (const auto hash = address.find('#'); hash != std::string::npos)
    address.resize(hash);
  address += "#download";
  if (auto opened = platform::open_link(services.get().spawner, address); !opened.ok())
    return fail(CmdError{ErrorCode::kInternal, opened.error().message()});
  return Nothing{};
}

}  // namespace qm::app
