/*
 * Forwards each level's target and text unchanged to the framework's logging function for that
 * level, keeping no state of its own.
 */
#include "desktop_services.h"

#include "qm/framework/logging.h"

namespace qm::app::desktop {

void FrameworkLog::info(std::string_view target, std::string_view text) {
  framework::log_info(target, text);
}

void FrameworkLog::warn(std::string_view target, std::string_view text) {
  framework::log_warn(target, text);
}

void FrameworkLog::error(std::string_view target, std::string_view text) {
  framework::log_error(target, text);
}

}  // namespace qm::app::desktop
