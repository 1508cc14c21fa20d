/*
 * Switches start at login on or off by writing or deleting a .desktop file in the autostart folder
 * under the config home. Enabling turns the program path into an Exec value in two layers, quoting
 * and then entry escaping, and writes the whole file atomically. is_enabled reads the file as well
 * as looking for it, since an entry can be present yet marked off. for_this_program supplies the
 * config home and the running executable's path.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "qm/core/util/text.h"
#include "qm/platform/atomic_file.h"
#include "qm/platform/autostart.h"

namespace qm::platform {
namespace {

constexpr std::string_view kReservedInExec = " \t\"'\\><~|&;$*?#()`";

// Only a path with a reserved character is quoted. Inside the quotes a space needs nothing more,
// but a quote, backtick, dollar or backslash gets a backslash, so /opt/a$b becomes "/opt/a\$b",
// quotes included.
std::string unquoted_or_quoted(const std::string& path) {
  if (path.find_first_of(kReservedInExec) == std::string::npos)
    return path;
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The desktop file's own string escapes and field codes apply on top of Exec's quoting.
std::string escaped_for_entry(const std::string& exec) {
  // This has to follow the quoting so that the backslashes added there are doubled too:
  // "/opt/a\$b" becomes "/opt/a\\$b". A path like /opt/100% becomes /opt/100%%.
  std::string out;
  for (const char c : exec) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out.push_back(c);
  }
  return out;
}

// Desktop entries pad keys and values with spaces and tabs; a CR is left by CRLF files.
constexpr std::string_view kEntryPadding = " \t\r";

std::string trimmed(std::string_view s) {
  return std::string(trim_of(s, kEntryPadding));
}

// Reads the keys of the [Desktop Entry] group that switch an entry off.
bool entry_switched_on(std::istream& in) {
  bool in_main_group = false;
  // An entry with neither key counts as on, and once a key has switched it off no later line
  // switches it back.
  bool on = true;
  for (std::string line; std::getline(in, line);) {
    const std::string t = trimmed(line);
    if (t.empty() || t.front() == '#')
      continue;
    if (t.front() == '[') {
      // Any other group header ends the main group, so Hidden=true below [Desktop Action a] has no
      // effect.
      in_main_group = t == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group)
      continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = trimmed(std::string_view(t).substr(0, eq));
    const std::string value = trimmed(std::string_view(t).substr(eq + 1));
    if (key == "Hidden" && value == "true")
      on = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false")
      on = false;
  }
  return on;
}

}  // namespace

Result<std::string, AutostartError> desktop_exec_value(const std::filesystem::path& program) {
  const std::string path = program.string();
  // A line break would end the Exec line early and turn the rest of the path into separate lines
  // of the entry.
  if (path.find_first_of("\n\r") != std::string::npos)
    return AutostartError{AutostartErrorCode::kPathHasLineBreak, {}};
  return escaped_for_entry(unquoted_or_quoted(path));
}

XdgAutostart::XdgAutostart(std::filesystem::path config_home, std::string app_id,
                           std::string display_name, std::filesystem::path program)
    : entry_(std::move(config_home) / "autostart" / (app_id + ".desktop")),
      display_name_(std::move(display_name)),
      program_(std::move(program)) {}

Result<XdgAutostart, AutostartError> XdgAutostart::for_this_program() {
  std::filesystem::path config_home;
  // Only an absolute path is accepted; an empty or relative value falls through to HOME. With
  // XDG_CONFIG_HOME=cfg and HOME=/home/u the result is /home/u/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config_home = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    config_home = std::filesystem::path(home) / ".config";
  } else {
    return AutostartError{AutostartErrorCode::kNoConfigFolder, {}};
  }
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return AutostartError{AutostartErrorCode::kProgramUnknown, ec.message()};
  return XdgAutostart(std::move(config_home), "quivermarsh", "Quivermarsh", std::move(program));
}

Result<bool, AutostartError> XdgAutostart::is_enabled() {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(entry_, ec);
  // Tested before ec, because a missing file can set ec as well, yet here it simply means off.
  if (status.type() == std::filesystem::file_type::not_found)
    return false;
  if (ec)
    return AutostartError{AutostartErrorCode::kUnreadable, ec.message()};
  std::ifstream in(entry_);
  if (!in)
    return AutostartError{AutostartErrorCode::kUnreadable,
                          std::error_code(errno, std::generic_category()).message()};
  return entry_switched_on(in);
}

Result<void, AutostartError> XdgAutostart::set_enabled(bool enabled) {
  std::error_code ec;
  if (!enabled) {
    // remove returns false without an error when the file is already gone, so disabling twice
    // succeeds.
    if (!std::filesystem::remove(entry_, ec) && ec)
      return AutostartError{AutostartErrorCode::kNotRemoved, ec.message()};
    return {};
  }
  QM_TRY_ASSIGN(const std::string exec, desktop_exec_value(program_));
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=" << display_name_ << "\n"
       << "Exec=" << exec << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  std::filesystem::create_directories(entry_.parent_path(), ec);
  if (ec)
    return AutostartError{AutostartErrorCode::kUnwritable, ec.message()};
  const std::string bytes = text.str();
  auto written = write_file_atomically(
      entry_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0644);
  if (!written.ok())
    return AutostartError{AutostartErrorCode::kUnwritable, written.error().text()};
  return {};
}

}  // namespace qm::platform
