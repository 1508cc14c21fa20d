// app/state/settings_file.h — settings.json in the data directory: loading with its one
// legacy migration, keeping an unreadable file aside, and the atomic save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/app/records/settings_record.h"
#include "qm/core/result.h"
#include "qm/platform/atomic_file.h"

namespace qm::app {

inline constexpr std::string_view kSettingsFileName = "settings.json";
// A settings file is a few kilobytes; a larger one is not read but kept aside like a broken one.
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{4} << 20;

// What loading found.
struct LoadedSettings {
  Settings settings;
  // Set when settings.json existed but could not be read as settings: the text of the one
  // warning the caller logs. The file was then copied to "settings.json.invalid-<ms>" first,
  // so the save that follows never destroys the only copy of the user's settings.
  std::optional<std::string> warning;
};

// Reads settings.json of the data directory. A missing or unreadable file gives the defaults;
// so does a file that is not one JSON text (a byte-order mark, trailing text and an empty file
// included) or holds any member that cannot be read: the defaults, never a partly read record.
// `now_ms` names the copy kept aside. Never fails; writes nothing but that copy.
LoadedSettings settings_load(const std::filesystem::path& data_dir, std::int64_t now_ms);

// The legacy form: an object without "ssh_mode" whose "ssh_agent" is false gets
// "ssh_mode": "off". Any other value stays unchanged.
void settings_migrate_legacy(nlohmann::json& value);

// The pretty text of the file: two-space indents, one member or element per line, no line
// break after the closing brace.
std::string settings_file_text(const Settings& settings);

// Creates the data directory (0700) if missing, then replaces settings.json (0600) through
// "settings.json.tmp", flushed to disk before and after the rename. Fails with the operating
// system's text of the first failed step; settings.json is then unchanged.
Result<void, platform::FileError> settings_save(const std::filesystem::path& data_dir,
                                                const Settings& settings);

}  // namespace qm::app
