// app/command/arg_readers.h — the readers that take each JSON argument of a command out of the
// call's payload. A failure is the text the user interface receives in place of a result:
// "invalid args `{key}` for command `{command}`: {message}".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/app/command/call.h"
#include "qm/app/command/vocabulary.h"
#include "qm/core/json/json_read_error.h"
#include "qm/core/json/json_value_read.h"
#include "qm/core/result.h"

namespace qm::app {

// The failure of obtaining a parameter: a plain text, answered as a JSON string.
struct ArgFailure {
  std::string text;
  friend bool operator==(const ArgFailure&, const ArgFailure&) = default;
};

template <class T>
using ArgResult = Result<T, ArgFailure>;

// What a reader reads from: the command's name (for the failure texts) and the call's payload.
// The readers of secret arguments take their value out of the payload, which is why it is not
// const; every other reader leaves it as it is.
struct ArgSource {
  std::string_view command;
  Payload& payload;
};

// The member of the payload under the key: nullptr when absent (a payload that is not an object
// has no members). Fails when the payload is a byte body.
ArgResult<nlohmann::json*> arg_lookup(const ArgSource& src, std::string_view key);

// The failure text for a reader's message about the argument under the key.
ArgFailure arg_failure(const ArgSource& src, std::string_view key, std::string_view message);

// The member under the key, failing with the missing-key message when it is absent.
ArgResult<nlohmann::json*> arg_required_member(const ArgSource& src, std::string_view key);

// Reads a required argument with a value reader: an absent key fails with the missing-key
// message, null goes to the reader (and fails there as a wrong type).
template <class T>
ArgResult<T> arg_required(const ArgSource& src, std::string_view key,
                          core::JsonReadResult<T> (*read)(const nlohmann::json&)) {
  QM_TRY_ASSIGN(const nlohmann::json* v, arg_required_member(src, key));
  auto r = read(*v);
  if (!r.ok())
    return arg_failure(src, key, r.error().message());
  return std::move(r).value();
}

// Reads an optional argument: absent and null both give none.
template <class T>
ArgResult<std::optional<T>> arg_optional(const ArgSource& src, std::string_view key,
                                         core::JsonReadResult<T> (*read)(const nlohmann::json&)) {
  QM_TRY_ASSIGN(const nlohmann::json* v, arg_lookup(src, key));
  if (v == nullptr || v->is_null())
    return std::optional<T>();
  auto r = read(*v);
  if (!r.ok())
    return arg_failure(src, key, r.error().message());
  return std::optional<T>(std::move(r).value());
}

ArgResult<std::string> arg_string(const ArgSource& src, std::string_view key);
ArgResult<std::optional<std::string>> arg_opt_string(const ArgSource& src, std::string_view key);
ArgResult<std::vector<std::string>> arg_string_list(const ArgSource& src, std::string_view key);
// An empty array gives an empty list, not none.
ArgResult<std::optional<std::vector<std::string>>> arg_opt_string_list(const ArgSource& src,
                                                                       std::string_view key);
ArgResult<bool> arg_bool(const ArgSource& src, std::string_view key);
ArgResult<std::optional<bool>> arg_opt_bool(const ArgSource& src, std::string_view key);
ArgResult<std::uint64_t> arg_usize(const ArgSource& src, std::string_view key);
ArgResult<std::uint64_t> arg_u64(const ArgSource& src, std::string_view key);
ArgResult<std::int32_t> arg_i32(const ArgSource& src, std::string_view key);
ArgResult<std::optional<std::int64_t>> arg_opt_i64(const ArgSource& src, std::string_view key);
// Any JSON value, null included, unchanged; only an absent key fails. The value is moved out of
// the payload (an item's body holds its secrets), which keeps a null in its place.
ArgResult<nlohmann::json> arg_item_data(const ArgSource& src, std::string_view key);

// Reads an enumeration from its wire text, as command/vocabulary.h tells.
template <class E>
ArgResult<E> arg_enum(const ArgSource& src, std::string_view key) {
  QM_TRY_ASSIGN(const nlohmann::json* v, arg_required_member(src, key));
  auto index = core::json_read_variant(*v, wire_texts(E{}));
  if (!index.ok())
    return arg_failure(src, key, index.error().message());
  return static_cast<E>(*index);
}

}  // namespace qm::app
