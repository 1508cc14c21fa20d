#include "qm/app/sync/device_info.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "qm/core/util/file_read.h"
#include "qm/core/util/text.h"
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

// The kernel's host name, when it is set and valid UTF-8.
std::optional<std::string> system_host_name() {
  std::array<char, 256> buffer{};
  if (gethostname(buffer.data(), buffer.size() - 1) != 0)
    return std::nullopt;
  const std::string_view name = trim_white_space(buffer.data());
  if (name.empty() || !is_valid_utf8(name))
    return std::nullopt;
  return std::string(name);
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
    // A host name is at most 64 bytes; the cap only keeps an odd file from being read whole.
    const auto file = read_whole_file("/etc/hostname", 64 * 1024, FileLinks::kFollow);
    std::string found =
        device_name_from(utf8_variable("COMPUTERNAME"), utf8_variable("HOSTNAME"),
                         file.ok() ? std::optional<std::string_view>(*file) : std::nullopt);
    // The system's own host name comes before the fallback text.
    if (found == kFallbackName)
      if (auto host = system_host_name())
        return std::move(*host);
    return found;
  }();
  return name;
}

core::sync::DeviceInfo this_device_info() {
  return {device_name(), std::string(kDevicePlatform)};
}

}  // namespace qm::app
