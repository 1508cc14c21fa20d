/*
 * Words an UpdateFailure for the user and records it. update_error_message logs the raw failure
 * text, while the hub and the returned CmdError get the translated sentence. Storing it in the hub
 * also ends the current phase.
 */
#include "qm/app/updater/update_failure.h"

namespace qm::app {

std::string update_failure_message(std::string_view context, const UpdateFailure& f) {
  using Kind = UpdateFailure::Kind;
  switch (f.kind) {
    case Kind::kNoRelease:
      return "下载站上还没有更新信息";
    case Kind::kNetwork:
      return "连不上下载站，请检查网络（" + f.text + "）";
    case Kind::kNoPlatform:
      return "新版本暂时没有适用于这台电脑的安装包";
    case Kind::kSignature:
      return "安装包签名校验失败，已放弃安装（" + f.text + "）";
    case Kind::kRestoreFailed:
      return "安装失败，原来的 Quivermarsh 留在了 " + f.text + "，请把它放回“应用程序”文件夹";
    case Kind::kAuthRefused:
      return "没有获得管理员授权，未安装";
    case Kind::kNotAProgram:
      return "更新包不是可执行程序";
    // The text is already a complete sentence for the user, so the context is not put in front.
    case Kind::kOwn:
      return f.text;
    case Kind::kOther:
      break;
  }
  // The framework's and the system's descriptions are English: the step's sentence comes first.
  return std::string(context) + "：" + f.text;
}

CmdError update_error_message(UpdaterServices& services, std::string_view context,
                              const UpdateFailure& failure) {
  services.log.warn(kTargetUpdater, std::string(context) + "：" + failure.text);
  std::string message = update_failure_message(context, failure);
  // The hub receives a copy first; moving the message into the CmdError has to come after this.
  services.hub.record_failure(message);
  return CmdError{ErrorCode::kUpdate, std::move(message)};
}

}  // namespace qm::app
