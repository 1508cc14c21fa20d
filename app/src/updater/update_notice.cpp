/*
 * Sends the updater's system notifications and remembers which version was already announced, so
 * repeated checks do not announce it again. Failures to save or show are logged and do not affect
 * the check.
 */
#include <string>

#include "qm/app/settings/settings_commands.h"
#include "qm/app/updater/update_run.h"

namespace qm::app {

void update_notify_once(UpdaterServices& services, std::string_view version, bool notify) {
  const bool told = services.state.read_settings(
      [&](const Settings& s) { return s.update_notified && *s.update_notified == version; });
  if (told)
    return;
  // Saved even when notify is false: a version seen in a manual check is not announced later by an
  // automatic one.
  if (auto saved = settings_set_update_notified(services.state, std::string(version)); !saved.ok())
    services.log.warn(kTargetUpdater, "记录已提醒的版本失败：" + saved.error().message);
  if (!notify)
    return;
  const std::string v(version);
  update_notify(services, "Quivermarsh v" + v + " 可以更新了",
                "点托盘菜单里的“更新到 v" + v + " 并重启”即可安装，更新内容见“设置 → 关于”");
}

void update_notify(UpdaterServices& services, std::string_view title, std::string_view body) {
  if (auto shown = services.notifier.show(title, body); !shown.ok())
    services.log.warn(kTargetUpdater, "发送系统通知失败：" + shown.error().log_text());
}

}  // namespace qm::app
