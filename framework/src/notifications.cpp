/*
 * Shows a desktop notification through libnotify, which is initialised on first use; false means
 * that initialising or showing failed.
 */
#include "qm/framework/notifications.h"

#include <libnotify/notify.h>

#include "qm/framework/application.h"

namespace qm::framework {

bool notify(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init("Quivermarsh"))
    return false;
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(n, &error) != FALSE;
  if (error != nullptr)
    g_error_free(error);
  // Drops only our reference to the notification object, after it was shown.
  g_object_unref(n);
  return shown;
}

}  // namespace qm::framework
