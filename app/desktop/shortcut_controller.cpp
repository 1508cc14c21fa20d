/*
 * Turns key grabs into the two shortcut actions. The grab callback drops releases, asks the
 * service which action the pressed accelerator currently belongs to, and runs that hook. An
 * accelerator that belongs to neither action does nothing.
 */
#include "shortcut_controller.h"

#include <utility>

namespace qm::app::desktop {

ShortcutController::ShortcutController(shell::ShortcutHub& hub, shell::ShortcutSettings& settings,
                                       ShortcutHooks hooks)
    : hooks_(std::move(hooks)),
      grabs_([this](const framework::Accelerator& a, framework::KeyState s) {
        on_global_shortcut(a, s);
      }),
      service_(hub, settings, *this, timer_) {}

void ShortcutController::on_global_shortcut(const framework::Accelerator& pressed,
                                            framework::KeyState state) {
  if (state != framework::KeyState::kPressed)
    return;
  const auto action = service_.action_for(pressed);
  if (action == shell::Which::kPanel)
    hooks_.panel_toggle();
  else if (action == shell::Which::kLock)
    hooks_.lock_vault_now();
}

}  // namespace qm::app::desktop
