// core/json/json_read_error.h — the failure of reading a JSON value into one of our types, and
// the fixed forms of its messages, shared by every reader of arguments, records and files.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace qm::core {

// A reader's failure: the message the user interface or the log receives.
class JsonReadError {
 public:
  explicit JsonReadError(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }

  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;

 private:
  std::string message_;
};

// How a found value is named inside a message: "null", "boolean `true`", "integer `-1`",
// "floating point `1.0`", "string \"a\\\"b\"" (quotes, backslashes and control characters
// escaped), "sequence" for an array, "map" for an object.
std::string json_describe_found(const nlohmann::json& found);

// The list of wire texts of an enumeration: "`a`" for one, "`a` or `b`" for two,
// "one of `a`, `b`, `c`" for more.
std::string json_variant_list(std::span<const std::string_view> variants);

// "invalid type: {found}, expected {expected}"
JsonReadError json_invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid type: {found}, expected {expected}" with the found value already named, as
// json_describe_found does.
JsonReadError json_invalid_type_named(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
JsonReadError json_invalid_value(const nlohmann::json& found, std::string_view expected);
// "invalid value: {found}, expected {expected}" with the found value already named.
JsonReadError json_invalid_value_named(std::string_view found, std::string_view expected);
// "unknown variant `{text}`, expected {list of variants}"
JsonReadError json_unknown_variant(std::string_view text,
                                   std::span<const std::string_view> variants);
// "missing field `{name}`"
JsonReadError json_missing_field(std::string_view name);
// "duplicate field `{name}`"
JsonReadError json_duplicate_field(std::string_view name);
// "invalid length {length}, expected {expected}"
JsonReadError json_invalid_length(std::size_t length, std::string_view expected);

}  // namespace qm::core
