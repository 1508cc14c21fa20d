#include "qm/app/command/builtin_commands.h"

namespace qm::app {

Nothing builtin_open_main_window(AppHandle& app) {
  app.shell().show_main_window();
  return {};
}

Nothing builtin_webapp_forward(AppHandle& app) {
  app.shell().webapp_forward();
  return {};
}

}  // namespace qm::app
