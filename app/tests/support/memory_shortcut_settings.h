// app/tests/support/memory_shortcut_settings.h — the shortcut settings kept in memory: the defaults
// at first, every accelerator stored recorded, and a save that can be made to fail.
#pragma once

#include <string>
#include <vector>

#include "qm/app/shell/shortcut_service.h"

namespace qm::test {

struct MemoryShortcutSettings final : app::shell::ShortcutSettings {
  app::shell::ShortcutAccels accels{"CommandOrControl+Shift+Space", "CommandOrControl+Shift+L"};
  std::vector<std::string> saved;  // every accelerator stored, in order
  bool fail_save = false;
  app::shell::ShortcutAccels accelerators() override { return accels; }
  Result<void, app::CmdError> store(app::shell::Which which, std::string accel) override {
    (which == app::shell::Which::kPanel ? accels.panel : accels.lock) = accel;
    if (fail_save)
      return app::CmdError::with_detail(app::ErrorCode::kInternal, "保存设置失败：",
                                        "No space left");
    saved.push_back(std::move(accel));
    return {};
  }
};

}  // namespace qm::test
