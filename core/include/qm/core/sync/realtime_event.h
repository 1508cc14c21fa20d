// core/sync/realtime_event.h — the notices the account server pushes over the realtime channel.
// The program only learns from them that a round is due; the revision number is read strictly
// but otherwise unused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::core::sync {

struct RealtimeEvent {
  enum class Kind : std::uint8_t { kRevision, kDeviceRevoked } kind;
  std::int64_t revision = 0;  // for kRevision
  friend bool operator==(const RealtimeEvent&, const RealtimeEvent&) = default;
};

// Reads the text of one channel message: exactly one JSON object (white space around it
// allowed) whose "type" is "revision" (with "revision", a signed 64-bit integer, present once)
// or "device_revoked"; further members are skipped. Anything else, a member named twice
// included, gives none.
std::optional<RealtimeEvent> read_realtime_event(std::string_view text);

}  // namespace qm::core::sync
