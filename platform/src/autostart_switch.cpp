#include "qm/platform/autostart.h"

namespace qm::platform {

Result<bool, std::string> autostart_read(Autostart& autostart) {
  auto state = autostart.is_enabled();
  if (!state.ok())
    return "读取开机启动项失败：" + state.error().text;
  return state.value();
}

Result<bool, std::string> autostart_switch(Autostart& autostart, bool enabled) {
  auto switched = autostart.set_enabled(enabled);
  QM_TRY_ASSIGN(const bool now, autostart_read(autostart));
  if (!switched.ok() && now != enabled)
    return std::string(enabled ? "开启" : "关闭") + "开机自启失败：" + switched.error().text;
  return now;
}

}  // namespace qm::platform
