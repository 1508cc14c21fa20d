/*
 * Writes object members for a JsonWriter, one per call: the name goes out through key() first,
 * then the value through the writer call that suits its type. An empty optional is written as null
 * instead of being left out, so the name still appears in the output. These functions write no
 * braces of their own and keep no state besides the writer.
 */
#include "qm/core/json/json_fields.h"

#include <nlohmann/json.hpp>

namespace qm::core {

void write_json(JsonWriter& w, const nlohmann::json& value) {
  w.value(value);
}

void json_field_string(JsonWriter& w, std::string_view name, std::string_view value) {
  w.key(name);
  w.string(value);
}

void json_field_opt_string(JsonWriter& w, std::string_view name,
                           const std::optional<std::string_view>& value) {
  w.key(name);
  // A present but empty view still goes out as a string; only nullopt turns into null.
  if (value)
    w.string(*value);
  else
    w.null();
}

void json_field_u32(JsonWriter& w, std::string_view name, std::uint32_t value) {
  w.key(name);
  // Widening to 64 bits loses nothing, so 4294967295 reaches the unsigned writer call unchanged.
  w.u64(value);
}

void json_field_u64(JsonWriter& w, std::string_view name, std::uint64_t value) {
  w.key(name);
  w.u64(value);
}

void json_field_i64(JsonWriter& w, std::string_view name, std::int64_t value) {
  w.key(name);
  w.i64(value);
}

void json_field_opt_u64(JsonWriter& w, std::string_view name, std::optional<std::uint64_t> value) {
  w.key(name);
  // The test asks whether a value is held, not whether it is nonzero: a held 0 is written as a
  // number.
  if (value)
    w.u64(*value);
  else
    w.null();
}

void json_field_opt_i64(JsonWriter& w, std::string_view name, std::optional<std::int64_t> value) {
  w.key(name);
  if (value)
    w.i64(*value);
  else
    w.null();
}

void json_field_f64(JsonWriter& w, std::string_view name, double value) {
  w.key(name);
  w.f64(value);
}

void json_field_opt_f64(JsonWriter& w, std::string_view name, std::optional<double> value) {
  w.key(name);
  if (value)
    w.f64(*value);
  else
    w.null();
}

void json_field_bool(JsonWriter& w, std::string_view name, bool value) {
  w.key(name);
  w.boolean(value);
}

void json_field_null(JsonWriter& w, std::string_view name) {
  w.key(name);
  w.null();
}

JsonWriteResult json_field_path(JsonWriter& w, std::string_view name,
                                const std::filesystem::path& value) {
  w.key(name);
  // The key has already been handed over when path() gives its result, so a failure reported here
  // comes after the name.
  return w.path(value);
}

JsonWriteResult json_field_opt_path(JsonWriter& w, std::string_view name,
                                    const std::optional<std::filesystem::path>& value) {
  w.key(name);
  if (value)
    return w.path(*value);
  w.null();
  // With no path to write there is no path result to pass on, so the default-made one is returned.
  return {};
}

void json_field_string_list(JsonWriter& w, std::string_view name,
                            std::span<const std::string> values) {
  w.key(name);
  json_write_list(w, values);
}

void json_field_value(JsonWriter& w, std::string_view name, const nlohmann::json& value) {
  w.key(name);
  w.value(value);
}

}  // namespace qm::core
