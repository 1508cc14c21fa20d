// platform/autostart.h — launch at login: whether the desktop starts the program when the user
// logs in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "qm/core/result.h"

namespace qm::platform {

enum class AutostartErrorCode : std::uint8_t {
  kNoConfigFolder,    // neither XDG_CONFIG_HOME nor HOME names an absolute folder
  kProgramUnknown,    // the path of this program cannot be read
  kPathHasLineBreak,  // the program's path cannot be written into a desktop entry
  kUnreadable,        // the entry is there but cannot be read
  kUnwritable,        // the entry or its folder cannot be written
  kNotRemoved,        // the entry cannot be removed
};

// The failure of a launch-at-login call: the code with its fixed text, and the operating
// system's words for the log; empty when the program decided itself.
struct AutostartError {
  AutostartErrorCode code = AutostartErrorCode::kUnreadable;
  std::string cause;

  // The fixed text of the code.
  std::string_view text() const;
  friend bool operator==(const AutostartError&, const AutostartError&) = default;
};

// The step of a launch-at-login command that failed.
enum class AutostartStep : std::uint8_t { kRead, kSwitchOn, kSwitchOff };

struct AutostartFailure {
  AutostartStep step = AutostartStep::kRead;
  AutostartError error;

  // The user's text: "读取开机启动项失败：", "开启开机自启失败：" or "关闭开机自启失败："
  // and the error's fixed text.
  std::string message() const;
  // The message with the system's words, for the log.
  std::string log_text() const;
  friend bool operator==(const AutostartFailure&, const AutostartFailure&) = default;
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

// The launch-at-login state for the user, or the read's failure.
Result<bool, AutostartFailure> autostart_read(Autostart& autostart);

// Switches launch at login and answers the state read back afterwards. A failed switch is
// hidden when the state read back is as asked anyway; otherwise it is the switch's failure. A
// failed read-back is autostart_read's failure.
Result<bool, AutostartFailure> autostart_switch(Autostart& autostart, bool enabled);

}  // namespace qm::platform
