/*
 * Asks GIO's default network monitor whether the connection is metered; without a monitor the
 * answer is false.
 */
#include "qm/platform/network_cost.h"

#include <gio/gio.h>

namespace qm::platform {

bool GioNetworkCost::metered() {
  GNetworkMonitor* monitor = g_network_monitor_get_default();  // owned by GIO
  return monitor != nullptr && g_network_monitor_get_network_metered(monitor) != FALSE;
}

}  // namespace qm::platform
