// core/update/rfc3339.h — whether a text is an RFC 3339 date-time ("2026-12-01T08:00:00Z").
#pragma once

#include <string_view>

namespace qm::core {

// A full date, "T" (either case, or a blank as the standard's note allows), a time with optional
// fraction, and "Z" or a numeric offset. Days are checked against their month and leap years.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace qm::core
