// core/json/json_fields.h — the member writers that records are written with, one per kind of
// value, and the generic writers of nested records, lists, optional records and maps.
//
// A record type T joins by declaring, in its own namespace,
//   void write_json(JsonWriter&, const T&);                            // cannot fail, or
//   Result<void, JsonWriteError> write_json(JsonWriter&, const T&);   // holds a path somewhere
// which writes the record as one object. The generic writers below return what the record's
// writer returns, so a record without paths is written without any failure to check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/json/json_write_error.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"

namespace qm::core {

using JsonWriteResult = Result<void, JsonWriteError>;

// Writers of the plain values, so that lists, maps and whole texts of them go through the
// generic writers below.
inline void write_json(JsonWriter& w, const std::string& value) {
  w.string(value);
}
inline void write_json(JsonWriter& w, const SecretString& value) {
  w.string(value.view());
}
inline void write_json(JsonWriter& w, bool value) {
  w.boolean(value);
}
inline void write_json(JsonWriter& w, std::uint64_t value) {
  w.u64(value);
}
inline void write_json(JsonWriter& w, std::int64_t value) {
  w.i64(value);
}
inline void write_json(JsonWriter& w, double value) {
  w.f64(value);
}
void write_json(JsonWriter& w, const nlohmann::json& value);

// An optional value: the value, or null when absent.
template <class T>
auto write_json(JsonWriter& w, const std::optional<T>& value) {
  using R = decltype(write_json(w, *value));
  if (value)
    return write_json(w, *value);
  w.null();
  if constexpr (!std::is_void_v<R>)
    return R{};
}

// A list of values as an array; stops at the first value that fails.
template <class T>
auto write_json(JsonWriter& w, const std::vector<T>& values) {
  using R = decltype(write_json(w, std::declval<const T&>()));
  w.begin_array();
  for (const T& value : values) {
    if constexpr (std::is_void_v<R>) {
      write_json(w, value);
    } else if (R r = write_json(w, value); !r.ok()) {
      return r;
    }
  }
  w.end_array();
  if constexpr (!std::is_void_v<R>)
    return R{};
}

// Each member writer writes the separator before the member, the member's name and its value
// into the innermost open object of the writer.
void json_field_string(JsonWriter& w, std::string_view name, std::string_view value);
// An absent value is written as null.
void json_field_opt_string(JsonWriter& w, std::string_view name,
                           const std::optional<std::string_view>& value);
void json_field_u32(JsonWriter& w, std::string_view name, std::uint32_t value);
void json_field_u64(JsonWriter& w, std::string_view name, std::uint64_t value);
void json_field_i64(JsonWriter& w, std::string_view name, std::int64_t value);
void json_field_opt_u64(JsonWriter& w, std::string_view name, std::optional<std::uint64_t> value);
void json_field_opt_i64(JsonWriter& w, std::string_view name, std::optional<std::int64_t> value);
// NaN and the infinities are written as null.
void json_field_f64(JsonWriter& w, std::string_view name, double value);
void json_field_opt_f64(JsonWriter& w, std::string_view name, std::optional<double> value);
void json_field_bool(JsonWriter& w, std::string_view name, bool value);
void json_field_null(JsonWriter& w, std::string_view name);
// Fails with kInvalidPathUtf8 when the path's bytes are not valid UTF-8; the writer then holds
// a partial text that the caller drops.
[[nodiscard]] JsonWriteResult json_field_path(JsonWriter& w, std::string_view name,
                                              const std::filesystem::path& value);
[[nodiscard]] JsonWriteResult json_field_opt_path(
    JsonWriter& w, std::string_view name, const std::optional<std::filesystem::path>& value);
void json_field_string_list(JsonWriter& w, std::string_view name,
                            std::span<const std::string> values);
// A free JSON value, objects inside it with their members in ascending byte order.
void json_field_value(JsonWriter& w, std::string_view name, const nlohmann::json& value);

// The result type of a record's writer: void or JsonWriteResult.
template <class T>
using JsonWriteResultOf =
    decltype(write_json(std::declval<JsonWriter&>(), std::declval<const T&>()));

template <class T>
inline constexpr bool kJsonWriteCanFail = !std::is_void_v<JsonWriteResultOf<T>>;

// Writes a list of records as an array; stops at the first record that fails.
template <class T>
JsonWriteResultOf<T> json_write_list(JsonWriter& w, std::span<const T> records) {
  w.begin_array();
  for (const T& record : records) {
    if constexpr (kJsonWriteCanFail<T>)
      QM_TRY(write_json(w, record));
    else
      write_json(w, record);
  }
  w.end_array();
  if constexpr (kJsonWriteCanFail<T>)
    return {};
}

// Writes a map from text to record as an object whose members follow the ascending byte order
// of the keys, whatever order the map keeps. Map is any range of (key, record) pairs.
template <class Map>
auto json_write_map(JsonWriter& w, const Map& map)
    -> JsonWriteResultOf<std::remove_cvref_t<decltype(map.begin()->second)>> {
  using T = std::remove_cvref_t<decltype(map.begin()->second)>;
  std::vector<const typename Map::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map)
    entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    return std::string_view(a->first) < std::string_view(b->first);
  });
  w.begin_object();
  for (const auto* entry : entries) {
    w.key(entry->first);
    if constexpr (kJsonWriteCanFail<T>)
      QM_TRY(write_json(w, entry->second));
    else
      write_json(w, entry->second);
  }
  w.end_object();
  if constexpr (kJsonWriteCanFail<T>)
    return {};
}

// A nested record as an object.
template <class T>
JsonWriteResultOf<T> json_field_record(JsonWriter& w, std::string_view name, const T& record) {
  w.key(name);
  return write_json(w, record);
}

// An optional nested record: the object, or null when absent.
template <class T>
JsonWriteResultOf<T> json_field_opt_record(JsonWriter& w, std::string_view name,
                                           const std::optional<T>& record) {
  w.key(name);
  if (record)
    return write_json(w, *record);
  w.null();
  if constexpr (kJsonWriteCanFail<T>)
    return {};
}

// A list of records as an array of objects.
template <class T>
JsonWriteResultOf<T> json_field_list(JsonWriter& w, std::string_view name,
                                     std::span<const T> records) {
  w.key(name);
  return json_write_list(w, records);
}

template <class T>
JsonWriteResultOf<T> json_field_list(JsonWriter& w, std::string_view name,
                                     const std::vector<T>& records) {
  return json_field_list(w, name, std::span<const T>(records));
}

// A map from text to record, members in ascending byte order of the keys.
template <class Map>
auto json_field_map(JsonWriter& w, std::string_view name, const Map& map)
    -> decltype(json_write_map(w, map)) {
  w.key(name);
  return json_write_map(w, map);
}

// An enumeration without data, written as its wire text; E must have a json_enum_text(E)
// returning std::string_view, declared in E's namespace.
template <class E>
void json_field_enum(JsonWriter& w, std::string_view name, E value) {
  w.key(name);
  w.string(json_enum_text(value));
}

// An optional enumeration: its wire text, or null when absent.
template <class E>
void json_field_opt_enum(JsonWriter& w, std::string_view name, const std::optional<E>& value) {
  w.key(name);
  if (value)
    w.string(json_enum_text(*value));
  else
    w.null();
}

// Writes one record (or list, or any value with a write_json) as a complete JSON text in the
// given layout. On failure the partial text is dropped.
template <class T>
Result<std::string, JsonWriteError> to_json_text(const T& value,
                                                 JsonLayout layout = JsonLayout::kCompact) {
  JsonWriter w(layout);
  if constexpr (kJsonWriteCanFail<T>)
    QM_TRY(write_json(w, value));
  else
    write_json(w, value);
  return w.take();
}

// As to_json_text, for records that hold secrets: every buffer the text occupied is zeroed.
template <class T>
Result<SecretString, JsonWriteError> to_json_secret_text(const T& value,
                                                         JsonLayout layout = JsonLayout::kCompact) {
  JsonWriter w(layout, JsonBuffer::kZeroing);
  if constexpr (kJsonWriteCanFail<T>)
    QM_TRY(write_json(w, value));
  else
    write_json(w, value);
  return w.take_secret();
}

}  // namespace qm::core
