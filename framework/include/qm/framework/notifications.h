// framework/notifications.h — desktop notifications.
#pragma once

#include <string>

namespace qm::framework {

// Shows a desktop notification; returns false when the notification service is unreachable.
bool notify(const std::string& title, const std::string& body);

}  // namespace qm::framework
