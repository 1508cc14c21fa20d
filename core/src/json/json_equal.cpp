#include "qm/core/json/json_equal.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_writer.h"

namespace qm::core {
namespace {

// Whole numbers are one kind whether the library holds them signed or unsigned: a value built in
// code as int64 and the same value parsed from text (held unsigned) are equal.
bool whole_numbers_equal(const nlohmann::json& a, const nlohmann::json& b) {
  const bool a_negative =
      a.is_number_integer() && !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
  const bool b_negative =
      b.is_number_integer() && !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
  if (a_negative || b_negative)
    return a_negative && b_negative && a.get<std::int64_t>() == b.get<std::int64_t>();
  return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

}  // namespace

bool json_strict_equal(const nlohmann::json& a, const nlohmann::json& b) {
  using Kind = nlohmann::json::value_t;
  if (a.is_number_integer() && b.is_number_integer())
    return whole_numbers_equal(a, b);
  if (a.type() != b.type())
    return false;
  switch (a.type()) {
    case Kind::null:
    case Kind::discarded:
      return true;
    case Kind::boolean:
      return a.get<bool>() == b.get<bool>();
    case Kind::number_unsigned:
    case Kind::number_integer:
      return whole_numbers_equal(a, b);
    case Kind::number_float:
      return a.get<double>() == b.get<double>();
    case Kind::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Kind::binary:
      return a.get_binary() == b.get_binary();
    case Kind::array: {
      if (a.size() != b.size())
        return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!json_strict_equal(a[i], b[i]))
          return false;
      }
      return true;
    }
    case Kind::object: {
      if (a.size() != b.size())
        return false;
      // Both maps iterate in the same (sorted) order, so equal objects pair up member by member.
      auto ia = a.begin();
      auto ib = b.begin();
      for (; ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !json_strict_equal(ia.value(), ib.value()))
          return false;
      }
      return true;
    }
  }
  return false;
}

std::string json_canonical_dump(const nlohmann::json& value) {
  JsonWriter w(JsonLayout::kCompact);
  w.value(value);
  return w.take();
}

}  // namespace qm::core
