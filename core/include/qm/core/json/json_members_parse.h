// core/json/json_members_parse.h — a quick reading of a JSON object for a few of its top-level
// members: the unlock reads thousands of item bodies for their list records and needs only the
// members a summary shows, not a whole value of each body.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::core {

// Reads `text` when it is a JSON object written in the plain form (integers of at most 18
// digits, no fractions or exponents, nesting well below kMaxJsonDepth), keeping only the
// top-level members named in `keep`, each with its whole value; the others are checked and
// passed over without being copied. Answers nothing for any other text, valid or not: the
// caller then parses it with json_parse, which takes or refuses it as always. Whenever this
// answers a value, json_parse(text) succeeds and holds the same kept members with the same
// values (a repeated member counts with its last value, as json_parse keeps it).
std::optional<nlohmann::json> json_parse_members(std::string_view text,
                                                 std::span<const std::string_view> keep);

}  // namespace qm::core
