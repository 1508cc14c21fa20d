// quota/quota_time.h — timestamps in providers' answers and login files: numbers of seconds or
// milliseconds, and date or date-time texts, all read into milliseconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::quota {

// Numbers at or below this are seconds; larger ones are already milliseconds.
inline constexpr double kSecondsLimit = 10000000000.0;

// A timestamp number: only finite values above 0 give a time; seconds are multiplied by 1000;
// the result is rounded toward zero and saturates at the largest signed 64-bit value.
std::optional<std::int64_t> quota_time_from_number(double value);

// A timestamp text, trimmed: a decimal number by quota_time_from_number (zero, negative and
// non-finite numbers give none), else a date "YYYY-MM-DD" optionally followed by " ", "T" or "t",
// "HH:MM[:SS][.fraction]" and "Z", or an offset "+HH[[:]MM]". Anything else gives none.
std::optional<std::int64_t> quota_time_parse_text(std::string_view text);

// A timestamp member: a string by quota_time_parse_text, a number by quota_time_from_number,
// any other type (or a missing member, nullptr) none.
std::optional<std::int64_t> quota_time_from_json(const nlohmann::json* value);

}  // namespace qm::quota
