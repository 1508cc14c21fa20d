// core/src/sync/reason_phrase.h — the standard reason phrases of HTTP status codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm::core::sync {

// The registered reason phrase of the status ("Not Found" for 404), or "<unknown status code>"
// when the number has none. The server's own status line is never used.
std::string_view reason_phrase(std::uint16_t status);

}  // namespace qm::core::sync
