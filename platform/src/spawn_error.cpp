/*
 * Gives each spawn error a fixed text. The return after the switch covers values outside the enum
 * with the words of kFailed.
 */
#include "qm/platform/spawner.h"

namespace qm::platform {

std::string_view spawn_error_text(SpawnError error) {
  switch (error) {
    case SpawnError::kNoProgram:
      return "没有指定程序";
    case SpawnError::kNotFound:
      return "找不到程序";
    case SpawnError::kNotPermitted:
      return "没有权限运行程序";
    case SpawnError::kNoWorkingFolder:
      return "无法进入工作文件夹";
    case SpawnError::kFailed:
      return "系统无法启动程序";
  }
  return "系统无法启动程序";
}

}  // namespace qm::platform
