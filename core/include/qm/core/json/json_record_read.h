// core/json/json_record_read.h — reading records from JSON by a declaration of their members.
//
// A record is read from an object (members matched by exact name, in any order, unknown members
// skipped) or, where its declaration allows, from an array holding the members' values in
// declaration order. Each member is required, optional (absent and null give none) or defaulted
// (absent keeps the value the record started with; null fails as a wrong type).
//
//   constexpr JsonMember<WebApp> kWebAppMembers[] = {
//       json_member<&WebApp::id>("id", JsonPresence::kRequired), ...};
//   constexpr JsonRecordSpec<WebApp> kWebAppSpec{"struct WebAppConfig", kWebAppMembers, 3};
//   auto app = json_read_record(value, kWebAppSpec, WebApp{});
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_read_error.h"
#include "qm/core/json/json_value_read.h"
#include "qm/core/result.h"

namespace qm::core {

enum class JsonPresence : std::uint8_t { kRequired, kOptional, kDefaulted };

template <class R>
struct JsonMember {
  std::string_view name;
  JsonPresence presence;
  // Reads the member's value into the record.
  JsonReadResult<std::monostate> (*read)(const nlohmann::json& value, R& record);
};

// No array form: the record must be an object.
inline constexpr std::size_t kJsonNoArrayForm = std::numeric_limits<std::size_t>::max();

template <class R>
struct JsonRecordSpec {
  // The expected text of a wrong JSON type, e.g. "struct ImportOptions".
  std::string_view expected;
  std::span<const JsonMember<R>> members;
  // The fewest elements of the array form, or kJsonNoArrayForm.
  std::size_t min_elements;
};

// Reads one record, starting from the given record (which holds the defaults). Object form: the
// members are walked in ascending byte order of their names and the first wrong value fails;
// then the first required member not met, in declaration order, fails with "missing field
// `{}`". Array form: too few elements fail with "invalid length {n}, expected {expected} with
// {m} elements", too many with "invalid length {n}, expected fewer elements in array". Any other
// kind fails as a wrong type naming the record.
template <class R>
JsonReadResult<R> json_read_record(const nlohmann::json& v, const JsonRecordSpec<R>& spec,
                                   R record);

// Value readers by C++ type, used by json_member. Records with a spec declare
//   const JsonRecordSpec<T>& json_record_spec(std::type_identity<T>);
// and enumerations
//   std::span<const std::string_view> wire_texts(E);
// in their own namespace.
template <class T>
JsonReadResult<T> json_read_as(const nlohmann::json& v);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using record = C;
  using field = T;
};

}  // namespace detail

template <class T>
JsonReadResult<T> json_read_as(const nlohmann::json& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return json_read_string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return json_read_bool(v);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return json_read_u32(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return json_read_u64(v, "usize");
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return json_read_i64(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return json_read_f64(v);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return v;
  } else if constexpr (std::is_enum_v<T>) {
    QM_TRY_ASSIGN(const std::size_t index, json_read_variant(v, wire_texts(T{})));
    return static_cast<T>(index);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (v.is_null())
      return T();
    QM_TRY_ASSIGN(auto inner, json_read_as<typename T::value_type>(v));
    return T(std::move(inner));
  } else if constexpr (detail::IsVector<T>::value) {
    if (!v.is_array())
      return json_invalid_type(v, "a sequence");
    T out;
    out.reserve(v.size());
    for (const auto& element : v) {
      QM_TRY_ASSIGN(auto item, json_read_as<typename T::value_type>(element));
      out.push_back(std::move(item));
    }
    return out;
  } else if constexpr (detail::IsStringMap<T>::value) {
    if (!v.is_object())
      return json_invalid_type(v, "a map");
    T out;
    for (const auto& [name, member] : v.items()) {
      QM_TRY_ASSIGN(auto item, json_read_as<typename T::mapped_type>(member));
      out.emplace(name, std::move(item));
    }
    return out;
  } else {
    return json_read_record(v, json_record_spec(std::type_identity<T>{}), T{});
  }
}

// A member that reads the field Field with the reader of its C++ type.
template <auto Field>
constexpr JsonMember<typename detail::MemberOf<decltype(Field)>::record> json_member(
    std::string_view name, JsonPresence presence) {
  using Record = typename detail::MemberOf<decltype(Field)>::record;
  using T = typename detail::MemberOf<decltype(Field)>::field;
  return {name, presence, [](const nlohmann::json& v, Record& r) -> JsonReadResult<std::monostate> {
            QM_TRY_ASSIGN(r.*Field, json_read_as<T>(v));
            return std::monostate{};
          }};
}

template <class R>
JsonReadResult<R> json_read_record(const nlohmann::json& v, const JsonRecordSpec<R>& spec,
                                   R record) {
  const auto members = spec.members;
  if (v.is_object()) {
    std::vector<bool> met(members.size(), false);
    for (const auto& [name, value] : v.items()) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].name != name)
          continue;
        met[i] = true;
        if (!(members[i].presence == JsonPresence::kOptional && value.is_null()))
          QM_TRY(members[i].read(value, record));
        break;
      }
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!met[i] && members[i].presence == JsonPresence::kRequired)
        return json_missing_field(members[i].name);
    }
    return record;
  }
  if (v.is_array() && spec.min_elements != kJsonNoArrayForm) {
    if (v.size() < spec.min_elements)
      return json_invalid_length(v.size(), std::string(spec.expected) + " with " +
                                               std::to_string(members.size()) +
                                               (members.size() == 1 ? " element" : " elements"));
    if (v.size() > members.size())
      return json_invalid_length(v.size(), "fewer elements in array");
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!(members[i].presence == JsonPresence::kOptional && v[i].is_null()))
        QM_TRY(members[i].read(v[i], record));
    }
    return record;
  }
  return json_invalid_type(v, spec.expected);
}

}  // namespace qm::core
