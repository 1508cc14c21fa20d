/*
 * Turns starting with the system on or off and words the failures for the user. autostart_switch
 * asks the Autostart for the change, then reads the state back through autostart_read, and that
 * reading decides the outcome. AutostartFailure joins the step to the error's text; log_text()
 * adds the cause.
 */
#include "qm/platform/autostart.h"

namespace qm::platform {

std::string_view AutostartError::text() const {
  switch (code) {
    case AutostartErrorCode::kNoConfigFolder:
      return "找不到用户的配置文件夹";
    case AutostartErrorCode::kProgramUnknown:
      return "找不到本程序的路径";
    case AutostartErrorCode::kPathHasLineBreak:
      return "程序路径含有换行，无法写入开机启动项";
    case AutostartErrorCode::kUnreadable:
      return "无法读取开机启动项";
    case AutostartErrorCode::kUnwritable:
      return "无法写入开机启动项";
    case AutostartErrorCode::kNotRemoved:
      return "无法删除开机启动项";
  }
  return "无法读取开机启动项";
}

std::string AutostartFailure::message() const {
  std::string_view prefix = "读取开机启动项失败：";
  if (step == AutostartStep::kSwitchOn)
    prefix = "开启开机自启失败：";
  else if (step == AutostartStep::kSwitchOff)
    prefix = "关闭开机自启失败：";
  return std::string(prefix) + std::string(error.text());
}

std::string AutostartFailure::log_text() const {
  if (error.cause.empty())
    return message();
  return message() + "（" + error.cause + "）";
}

Result<bool, AutostartFailure> autostart_read(Autostart& autostart) {
  auto state = autostart.is_enabled();
  if (!state.ok())
    return AutostartFailure{AutostartStep::kRead, std::move(state).error()};
  return state.value();
}

Result<bool, AutostartFailure> autostart_switch(Autostart& autostart, bool enabled) {
  auto switched = autostart.set_enabled(enabled);
  QM_TRY_ASSIGN(const bool now, autostart_read(autostart));
  // A failed switch is forgiven when the state read back is the one asked for: with enabled =
  // true, a failing set_enabled and a read of true return true. A failed read has already returned
  // as kRead.
  if (!switched.ok() && now != enabled)
    return AutostartFailure{enabled ? AutostartStep::kSwitchOn : AutostartStep::kSwitchOff,
                            std::move(switched).error()};
  return now;
}

}  // namespace qm::platform
