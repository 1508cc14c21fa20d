/*
 * Hides the panel window through the shell and gives an empty answer.
 */
#include "qm/app/shell/shell_commands.h"

namespace qm::app {

Nothing hide_panel(AppHandle& app) {
  app.shell().hide_panel_window();
  return {};
}

}  // namespace qm::app
