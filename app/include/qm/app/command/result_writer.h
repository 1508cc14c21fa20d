// app/command/result_writer.h — turning a body's outcome into the call's answer: results in the
// compact JSON form, raw bytes as they are, a CmdError as its {"code","message"} object, and a
// result that cannot be written as the text "JSON error: " and the writer's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qm/app/command/answer.h"
#include "qm/app/command/cmd_error.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/result.h"

namespace qm::app {

// The result of a command that answers null.
struct Nothing {
  friend bool operator==(Nothing, Nothing) = default;
};
inline void write_json(core::JsonWriter& w, Nothing) {
  w.null();
}

// The result of a command that answers raw bytes.
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};

// Whether a result holds a secret and is written into a zeroing buffer: a SecretString, or a
// record that says so with `static constexpr bool kHoldsSecret = true;`.
template <class T>
inline constexpr bool kSecretResult = std::is_same_v<T, SecretString>;
template <class T>
requires(T::kHoldsSecret) inline constexpr bool kSecretResult<T> = true;

// The answer of a successful body.
template <class T>
BridgeAnswer make_answer(const T& result) {
  if constexpr (std::is_same_v<T, RawBytes>) {
    return BytesAnswer{result.bytes};
  } else if constexpr (kSecretResult<T>) {
    using core::write_json;
    auto text = core::to_json_secret_text(result);
    if (!text.ok())
      return error_text_answer("JSON error: " + text.error().message());
    return SecretJsonAnswer{std::move(text).value()};
  } else {
    using core::write_json;
    auto text = core::to_json_text(result);
    if (!text.ok())
      return error_text_answer("JSON error: " + text.error().message());
    return JsonAnswer{std::move(text).value()};
  }
}

// The answer of a body that may fail.
template <class T>
BridgeAnswer make_answer(const Result<T, CmdError>& outcome) {
  if (!outcome.ok())
    return ErrorAnswer{cmd_error_json(outcome.error())};
  return make_answer(outcome.value());
}

}  // namespace qm::app
