// core/src/sync/error_body.h — the server's error record {code, message}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::core::sync {

struct ErrorBody {
  std::string code;
  std::string message;
};

// Reads the whole body as an error record: an object with the required string members "code"
// and "message" (other members skipped). None when the body is anything else.
std::optional<ErrorBody> read_error_body(std::string_view body);

}  // namespace qm::core::sync
