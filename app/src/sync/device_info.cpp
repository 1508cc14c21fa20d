#include "qm/app/sync/device_info.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qm/core/util/unicode.h"

namespace qm::app {
namespace {

constexpr std::string_view kFallbackName = "我的电脑";

// A variable that is set and holds valid UTF-8; anything else counts as not set.
std::optional<std::string_view> utf8_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value))
    return std::nullopt;
  return std::string_view(value);
}

std::string trimmed_or_fallback(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  return std::string(trimmed.empty() ? kFallbackName : trimmed);
}

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad())
    return std::nullopt;
  return std::move(text).str();
}

}  // namespace

std::string device_name_from(std::optional<std::string_view> computer_name,
                             std::optional<std::string_view> host_name,
                             std::optional<std::string_view> hostname_file) {
  if (computer_name)
    return trimmed_or_fallback(*computer_name);
  if (host_name)
    return trimmed_or_fallback(*host_name);
  if (!hostname_file || !is_valid_utf8(*hostname_file))
    return std::string(kFallbackName);
  return trimmed_or_fallback(*hostname_file);
}

const std::string& device_name() {
  static const std::string name = [] {
    const std::optional<std::string> file = read_file("/etc/hostname");
    return device_name_from(utf8_variable("COMPUTERNAME"), utf8_variable("HOSTNAME"),
                            file ? std::optional<std::string_view>(*file) : std::nullopt);
  }();
  return name;
}

core::sync::DeviceInfo this_device_info() {
  return {device_name(), std::string(kDevicePlatform)};
}

}  // namespace qm::app
