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
// a raw byte body. The arguments may hold what the user typed (a master password, a Secret Key,
// an API key): every string of the value and the whole body are zeroed when the payload is
// released or replaced. Readers of secret arguments move them out instead of copying.
class Payload : public std::variant<nlohmann::json, std::vector<std::uint8_t>> {
 public:
  using Variant = std::variant<nlohmann::json, std::vector<std::uint8_t>>;
  using Variant::Variant;

  Payload() = default;
  Payload(const Payload&) = default;
  Payload(Payload&&) noexcept = default;
  Payload& operator=(const Payload& other);
  Payload& operator=(Payload&& other) noexcept;
  ~Payload() { wipe(); }

 private:
  void wipe() noexcept;
};

struct Call {
  std::string name;
  Payload payload;
  Headers headers;
  // The label of the window whose page called ("main", "panel", ...).
  std::string window_label;
};

}  // namespace qm::app
