/*
 * Builds the updater's settings from build-time values and the running program's path, and derives
 * from them why checking or installing is unavailable. An empty optional means there is no
 * obstacle. It also fills the version and platform placeholders in the endpoint.
 */
#include "qm/app/updater/update_config.h"

#include <unistd.h>

#include <system_error>
#include <utility>

#ifndef QM_UPDATE_ENDPOINT
#error "QM_UPDATE_ENDPOINT must be set by the build"
#endif

namespace qm::app {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value containing the placeholder cannot
  // cause an endless loop. The searched text must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

UpdaterConfig program_update_config() {
  UpdaterConfig config;
  config.endpoint = QM_UPDATE_ENDPOINT;
  config.public_key = QM_UPDATE_PUBKEY;
  config.site = QM_UPDATE_SITE;
  // Read once, before any update could replace the file /proc/self/exe names.
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  // On failure target stays empty, which update_install_blocked_reason later reports as an unknown
  // program file.
  if (!ec)
    config.target = std::move(exe);
  return config;
}

std::optional<std::string> update_disabled_reason(const UpdaterConfig& config) {
  if (config.endpoint.empty() || config.public_key.empty())
    return std::string("这个版本没有配置更新服务，无法检查更新");
  return std::nullopt;
}

std::optional<std::string> update_install_blocked_reason(const std::filesystem::path& target) {
  if (target.empty())
    return std::string("找不到正在运行的程序文件，无法自动更新，请到下载站下载新版本");
  const std::filesystem::path folder = target.parent_path();
  // Renaming a file into place needs write permission on its folder, not on the old file, so the
  // folder is what gets tested.
  if (::access(folder.c_str(), W_OK) != 0)
    return "Quivermarsh 装在 " + folder.string() +
           "，当前用户不能改动这个目录，请用系统的软件包管理器或到下载站更新";
  return std::nullopt;
}

std::string update_endpoint_for(std::string_view endpoint, std::string_view current_version) {
  std::string url(endpoint);
  const std::pair<std::string_view, std::string_view> fills[] = {
      {"current_version", current_version},
      {"target", "linux"},
      {"arch", "x86_64"},
      {"bundle_type", "bin"},
  };
  // Placeholders may arrive with plain or percent-encoded braces, in either hex case: "{{arch}}"
  // and "%7B%7Barch%7D%7D" both become "x86_64".
  for (const auto& [name, value] : fills) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
    replace_all(url, "%7b%7b" + std::string(name) + "%7d%7d", value);
  }
  return url;
}

}  // namespace qm::app
