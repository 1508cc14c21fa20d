/*
 * Turns the errors of the Web App window and of opening an app into the text shown to the user.
 */
#include "qm/app/webapps/webapp_errors.h"

namespace qm::app {

std::string SurfaceError::text() const {
  switch (kind_) {
    case Kind::kNoWindow:
      return "Web App 窗口不存在";
    case Kind::kNoPlace:
      return "Web App 窗口不能放网页";
    case Kind::kFramework:
      break;
  }
  return detail_;
}

std::string WebAppOpenError::text() const {
  switch (kind_) {
    case Kind::kGone:
      return std::string(kWebAppGoneText);
    case Kind::kBadAddress:
      return "这个 Web App 的网址不正确，请重新编辑";
    case Kind::kNoWindow:
      // This kind and kNotLoaded read the cause, so both must carry one; the two kinds above do
      // not.
      return "无法打开 Web App 窗口：" + cause_->text();
    case Kind::kNotLoaded:
      break;
  }
  return "无法载入网页：" + cause_->text();
}

}  // namespace qm::app
