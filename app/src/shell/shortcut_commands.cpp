/*
 * Command entry points for the global shortcuts, each handing its request on to ShortcutService;
 * set_shortcut also supplies the app's event sink for the change event.
 */
#include "qm/app/shell/shortcut_commands.h"

namespace qm::app::shell {

ShortcutInfo shortcut_info(ShortcutService& shortcuts) {
  return shortcuts.info();
}

Result<ShortcutInfo, CmdError> set_shortcut(AppHandle& app, ShortcutService& shortcuts, Which which,
                                            std::string accel) {
  return shortcuts.set(app.events(), which, accel);
}

Nothing pause_shortcuts(ShortcutService& shortcuts, bool paused) {
  shortcuts.pause(paused);
  return {};
}

}  // namespace qm::app::shell
