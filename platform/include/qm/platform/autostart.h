// platform/autostart.h — launch at login: whether the desktop starts the program when the user
// logs in.
#pragma once

#include <filesystem>
#include <string>

#include "qm/core/result.h"

namespace qm::platform {

// The failure of a launch-at-login call, with the operating system's text.
struct AutostartError {
  std::string text;
};

class Autostart {
 public:
  virtual ~Autostart() = default;

  // Whether launch at login is on.
  virtual Result<bool, AutostartError> is_enabled() = 0;
  // Switches launch at login on (the program is then started without arguments) or off.
  virtual Result<void, AutostartError> set_enabled(bool enabled) = 0;
};

// The freedesktop autostart entry "<config home>/autostart/<app id>.desktop". It is on when the
// file exists and neither hides itself (Hidden=true) nor is switched off by GNOME's
// X-GNOME-Autostart-enabled=false; switching off removes the file.
class XdgAutostart final : public Autostart {
 public:
  // `config_home` is $XDG_CONFIG_HOME (default ~/.config); `program` the absolute path the
  // desktop starts.
  XdgAutostart(std::filesystem::path config_home, std::string app_id, std::string display_name,
               std::filesystem::path program);
  // The entry of this very program: app id "quivermarsh", named "Quivermarsh", starting the
  // executable of this process, in the user's configuration folder.
  static Result<XdgAutostart, AutostartError> for_this_program();

  Result<bool, AutostartError> is_enabled() override;
  Result<void, AutostartError> set_enabled(bool enabled) override;

  const std::filesystem::path& entry_path() const { return entry_; }

 private:
  std::filesystem::path entry_;
  std::string display_name_;
  std::filesystem::path program_;
};

// The Exec value that starts `program` with no arguments, quoted and escaped as desktop entries
// require. Fails for a path that no desktop entry can hold (a line break in it).
Result<std::string, AutostartError> desktop_exec_value(const std::filesystem::path& program);

// The launch-at-login state for the user, or the text "读取开机启动项失败：" and the cause.
Result<bool, std::string> autostart_read(Autostart& autostart);

// Switches launch at login and answers the state read back afterwards. A failed switch is
// hidden when the state read back is as asked anyway; otherwise it is the text "开启" or
// "关闭", "开机自启失败：" and the cause. A failed read-back is autostart_read's text.
Result<bool, std::string> autostart_switch(Autostart& autostart, bool enabled);

}  // namespace qm::platform
