// core/json/json_equal.h — strict equality and the canonical text of free JSON values.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qm::core {

// True when both values have the same kind and contents. Numbers are equal only when both are
// whole numbers or both floating point, with the same value, so 1 and 1.0 differ (a whole number
// is one kind however the library holds it); strings compare byte for byte; arrays element by
// element; objects member by member.
bool json_strict_equal(const nlohmann::json& a, const nlohmann::json& b);

// The compact text of a free value with every object's members in ascending byte order of their
// names; doubles in their shortest round-trip form, whole values with ".0".
std::string json_canonical_dump(const nlohmann::json& value);

}  // namespace qm::core
