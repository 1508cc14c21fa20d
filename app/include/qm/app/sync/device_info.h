// app/sync/device_info.h — how this machine names itself to the account server when it
// logs in or registers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/core/sync/auth_records.h"

namespace qm::app {

// The platform word sent with every login and registration.
inline constexpr std::string_view kDevicePlatform = "linux";

// The name given by the sources in this order: COMPUTERNAME when set and valid UTF-8, else
// HOSTNAME when set and valid UTF-8 (either one trimmed of white space; empty gives "我的电脑"
// without looking further); with neither set, the hostname file's text trimmed, and "我的电脑"
// when that is empty, unreadable or not UTF-8. Pure: the caller passes what it read.
std::string device_name_from(std::optional<std::string_view> computer_name,
                             std::optional<std::string_view> host_name,
                             std::optional<std::string_view> hostname_file);

// This machine's name from the environment and /etc/hostname, else the system's host name
// (gethostname) before the fallback text; computed once per process.
const std::string& device_name();

// {device_name(), kDevicePlatform}.
core::sync::DeviceInfo this_device_info();

}  // namespace qm::app
