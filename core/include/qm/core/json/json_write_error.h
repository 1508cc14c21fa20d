// core/json/json_write_error.h — the one way writing a record as JSON can fail.
#pragma once

#include <cstdint>
#include <string>

namespace qm::core {

class JsonWriteError {
 public:
  enum class Kind : std::uint8_t {
    // A path member whose bytes are not valid UTF-8, so it has no JSON string form.
    kInvalidPathUtf8 = 0,
  };

  constexpr JsonWriteError(Kind kind) : kind_(kind) {}

  constexpr Kind kind() const { return kind_; }
  // The fixed text of the failure, as the user interface receives it after "JSON error: ".
  std::string message() const;

  friend constexpr bool operator==(const JsonWriteError&, const JsonWriteError&) = default;

 private:
  Kind kind_;
};

}  // namespace qm::core
