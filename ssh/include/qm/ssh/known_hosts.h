// ssh/known_hosts.h — finding the host name that a known_hosts text records for a host key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/ssh/public_key.h"

namespace qm::ssh {

// The host field, up to its first ",", of the first line that holds this key; none when no line
// does. Empty lines, "#" comments, "@" marker lines (marked keys are never used), hashed "|"
// host fields and lines whose key does not parse are skipped. A "[host]:port" entry is answered
// as written. A matching line whose host field begins with "," gives none.
std::optional<std::string> known_hosts_name(std::string_view text, const PublicKey& host_key);

}  // namespace qm::ssh
