// core/sync/server_url.h — the account server's address: normalisation, the realtime URL and
// the default address.
#pragma once

#include <string>
#include <string_view>

namespace qm::core::sync {

// Trims Unicode white space at both ends, removes every trailing "/", and puts "https://" in
// front unless the text begins with "http://" or "https://" (exactly these lower-case letters).
// An empty text gives "https://". Never fails; the result is checked by the first request.
std::string normalise_server_url(std::string_view url);

// The websocket URL of the realtime channel: "https://" becomes "wss://", "http://" becomes
// "ws://", anything else stays; then "/v1/events" is appended.
std::string events_url(std::string_view base_url);

// The account-server address for new connections: QM_SERVER_URL when it is set and not empty,
// else the address built into the program. Read once per process; not normalised.
const std::string& default_server_url();

}  // namespace qm::core::sync
