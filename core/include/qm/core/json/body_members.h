// core/json/body_members.h — lenient readers of an item body's members, for summaries and views
// that show what a stored body holds: a missing member or one of another kind reads as absent,
// never as a failure, so one odd member of a synced body does not hide the whole item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/util/text.h"

namespace qm::core {

// The member `name` of an object, or null when the value is no object or has no such member.
inline const nlohmann::json* body_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object())
    return nullptr;
  const auto found = body.find(name);
  return found == body.end() ? nullptr : &*found;
}

// The member when it is a JSON string, else "".
inline std::string body_text(const nlohmann::json& body, const char* name) {
  const nlohmann::json* value = body_member(body, name);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The member as text trimmed of white space; absent when missing, not a string or blank.
inline std::optional<std::string> body_trimmed_text(const nlohmann::json& body, const char* name) {
  const nlohmann::json* value = body_member(body, name);
  if (value == nullptr || !value->is_string())
    return std::nullopt;
  const std::string_view text = trim_white_space(value->get_ref<const std::string&>());
  if (text.empty())
    return std::nullopt;
  return std::string(text);
}

// The value when it is a non-negative integer, else absent (also for null). A body built in
// memory may hold a non-negative number as a signed integer.
inline std::optional<std::uint64_t> json_unsigned_value(const nlohmann::json* value) {
  if (value && value->is_number_integer() &&
      (value->is_number_unsigned() || value->get<std::int64_t>() >= 0))
    return value->get<std::uint64_t>();
  return std::nullopt;
}

// The member when it is a non-negative integer, else absent.
inline std::optional<std::uint64_t> body_unsigned(const nlohmann::json& body, const char* name) {
  return json_unsigned_value(body_member(body, name));
}

// Whether the member is true (a missing member or another kind reads as false).
inline bool body_flag(const nlohmann::json& body, const char* name) {
  const nlohmann::json* value = body_member(body, name);
  return value && value->is_boolean() && value->get<bool>();
}

// Whether the member is a JSON object.
inline bool body_has_object(const nlohmann::json& body, const char* name) {
  const nlohmann::json* value = body_member(body, name);
  return value && value->is_object();
}

}  // namespace qm::core
