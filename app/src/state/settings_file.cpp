/*
 * Loads and saves the settings as JSON in the data directory. Loading always yields usable
 * settings: text is parsed, migrated and read over the defaults, and a failure gives the defaults,
 * with a warning if the file was too large or its content was refused. In those cases the file is
 * copied aside first, since the next save replaces it.
 */
#include "qm/app/state/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "qm/app/state/settings_defaults.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/util/file_read.h"
#include "qm/platform/atomic_file.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// Parses, migrates and reads; the reason it failed otherwise.
core::JsonReadResult<Settings> settings_from_text(std::string_view text) {
  QM_TRY_ASSIGN(nlohmann::json value, core::json_parse(text));
  // Has to run before read_settings, which is given the migrated value.
  settings_migrate_legacy(value);
  return read_settings(value, settings_default());
}

// Returns the tail of the load warning: the name of the copy, or why none could be made. With
// now_ms 1000, settings.json is copied to settings.json.invalid-1000, and the original stays in
// place.
std::string keep_aside(const fs::path& file, std::int64_t now_ms) {
  fs::path aside = file;
  aside += ".invalid-" + std::to_string(now_ms);
  std::error_code ec;
  fs::copy_file(file, aside, fs::copy_options::overwrite_existing, ec);
  if (ec)
    return "，无法另存：" + ec.message();
  fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write, ec);
  return "，已另存为 " + aside.filename().string();
}

// Creates each missing folder of the path with mode 0700; existing ones are left as they are.
Result<void, platform::FileError> create_private_dirs(const fs::path& dir) {
  fs::path partial;
  // For /a/b the loop tries /, /a and /a/b in turn, and a step that already exists is passed over.
  for (const fs::path& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return platform::FileError::system(errno);
  }
  std::error_code ec;
  // mkdir also reports EEXIST for a plain file, so the end of the path is checked to be a
  // directory.
  if (!fs::is_directory(dir, ec))
    return platform::FileError::system(ENOTDIR);
  return {};
}

}  // namespace

void settings_migrate_legacy(nlohmann::json& value) {
  // An "ssh_mode" already present wins over the older "ssh_agent". Of the old values only false is
  // carried over, as "off"; true, a non-boolean or no value adds nothing.
  if (!value.is_object() || value.contains("ssh_mode"))
    return;
  const auto legacy = value.find("ssh_agent");
  if (legacy != value.end() && legacy->is_boolean() && !legacy->get<bool>())
    value["ssh_mode"] = "off";
}

LoadedSettings settings_load(const fs::path& data_dir, std::int64_t now_ms) {
  const fs::path file = data_dir / kSettingsFileName;
  const auto text = read_whole_file(file, kMaxSettingsBytes, FileLinks::kFollow);
  // A missing file, like any read failure other than excess size, gives the defaults without a
  // warning or a copy.
  if (!text.ok() && text.error().kind != FileReadError::Kind::kTooLarge)
    return {settings_default(), std::nullopt};
  if (!text.ok()) {
    return {settings_default(), "settings.json 无法读取（" + text.error().text() +
                                    "），使用默认设置" + keep_aside(file, now_ms)};
  }
  auto read = settings_from_text(*text);
  if (read.ok())
    return {std::move(read).value(), std::nullopt};
  const std::string warning = "settings.json 无法读取（" + read.error().message() +
                              "），使用默认设置" + keep_aside(file, now_ms);
  return {settings_default(), warning};
}

std::string settings_file_text(const Settings& settings) {
  // The record holds no paths, so writing it cannot fail.
  return core::to_json_text(settings, core::JsonLayout::kPretty).value();
}

Result<void, platform::FileError> settings_save(const fs::path& data_dir,
                                                const Settings& settings) {
  // The folder has to exist before the file can be written, as on a first save.
  QM_TRY(create_private_dirs(data_dir));
  const std::string text = settings_file_text(settings);
  auto written = platform::write_file_atomically(
      data_dir / kSettingsFileName,
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600);
  if (!written.ok())
    return std::move(written).error();
  return {};
}

}  // namespace qm::app
