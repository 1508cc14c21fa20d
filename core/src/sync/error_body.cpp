/*
 * Turns an answer body into an ErrorBody, or into none as soon as one check fails: strict parse,
 * object, both members present, both strings.
 */
#include "error_body.h"

#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_value_read.h"

namespace qm::core::sync {

std::optional<ErrorBody> read_error_body(std::string_view body) {
  auto parsed = json_parse_strict(body);
  if (!parsed.ok() || !parsed->is_object())
    return std::nullopt;
  const nlohmann::json& v = *parsed;
  const auto code = v.find("code");
  const auto message = v.find("message");
  // Both lookups are tested before either iterator is dereferenced below.
  if (code == v.end() || message == v.end())
    return std::nullopt;
  auto code_text = json_read_string(*code);
  auto message_text = json_read_string(*message);
  if (!code_text.ok() || !message_text.ok())
    return std::nullopt;
  return ErrorBody{std::move(code_text).value(), std::move(message_text).value()};
}

}  // namespace qm::core::sync
