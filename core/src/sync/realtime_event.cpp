/*
 * Reads one realtime message into a RealtimeEvent. Malformed text, an unknown type and a missing
 * or unreadable revision all give none, so the caller cannot tell them apart.
 */
#include "qm/core/sync/realtime_event.h"

#include <nlohmann/json.hpp>

#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_value_read.h"

namespace qm::core::sync {

std::optional<RealtimeEvent> read_realtime_event(std::string_view text) {
  auto parsed = json_parse_strict(text);
  if (!parsed.ok() || !parsed.value().is_object())
    return std::nullopt;
  const nlohmann::json& object = parsed.value();
  const auto type = object.find("type");
  if (type == object.end() || !type->is_string())
    return std::nullopt;
  // The reference points into parsed, which lives until the function returns.
  const auto& name = type->get_ref<const std::string&>();
  // This kind needs no further member, so a "revision" beside it is ignored.
  if (name == "device_revoked")
    return RealtimeEvent{RealtimeEvent::Kind::kDeviceRevoked};
  if (name != "revision")
    return std::nullopt;
  const auto revision = object.find("revision");
  if (revision == object.end())
    return std::nullopt;
  auto number = json_read_i64(*revision);
  if (!number.ok())
    return std::nullopt;
  return RealtimeEvent{RealtimeEvent::Kind::kRevision, number.value()};
}

}  // namespace qm::core::sync
