// app/command/call.h — one call of a command as the dispatcher receives it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::app {

// Request headers, names in lower case.
using Headers = std::map<std::string, std::string>;

// The arguments of a call: a parsed JSON value (normally an object, one member per argument) or
// a raw byte body.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct Call {
  std::string name;
  Payload payload;
  Headers headers;
  // The label of the window whose page called ("main", "panel", ...).
  std::string window_label;
};

}  // namespace qm::app
