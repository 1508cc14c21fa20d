// app/settings/settings_remap.h — rewriting the settings that name vault items after the
// device switched to another account.
#pragma once

#include <map>
#include <string>

#include "qm/app/records/settings_record.h"

namespace qm::app {

// Rewrites the settings through the map from old item id to new item id (empty when the old
// vault was not merged into the new one): both biometric flags off; each group id mapped, or
// none when the map lacks it; API-key targets moved to their mapped group (the entry for keys
// in no group stays where it is, others whose group the map lacks are dropped), each tool
// mapped or none. Where several old groups arrive at one new group, the entry of the old group
// last in byte order survives.
void settings_remap_vault_refs(Settings& settings,
                               const std::map<std::string, std::string>& id_map);

}  // namespace qm::app
