// app/shell/shortcut_commands.h — the bodies of the shortcut commands of the settings page.
#pragma once

#include <string>

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/shell/shortcut_service.h"
#include "qm/app/shell/shortcut_vocabulary.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// `shortcut_info`: the accelerator, default and last registration error of both actions.
ShortcutInfo shortcut_info(ShortcutService& shortcuts);

// `set_shortcut`: checks and stores the action's new accelerator and registers both again;
// "shortcut_invalid" for a combination the rules refuse, "shortcut_unavailable" (with the
// previous accelerator restored) when the system will not take it, "internal" when the settings
// cannot be saved. Emits "shortcuts-changed" in every case.
Result<ShortcutInfo, CmdError> set_shortcut(AppHandle& app, ShortcutService& shortcuts, Which which,
                                            std::string accel);

// `pause_shortcuts`: true releases both shortcuts while the user records one (restored after
// the recording time-out), false registers them again. Answers null, never fails.
Nothing pause_shortcuts(ShortcutService& shortcuts, bool paused);

}  // namespace qm::app::shell
