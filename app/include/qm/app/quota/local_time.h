// app/quota/local_time.h — local calendar dates and clock times for the quota texts, in the
// time zone of the process (TZ, else the system's).
#pragma once

#include <cstdint>
#include <optional>

#include "qm/quota/entry.h"

namespace qm::app {

struct LocalDateTime {
  quota::CivilDate date;
  int hour = 0;
  int minute = 0;
};

// The local date and time of an instant in milliseconds since the Unix epoch; none when the
// instant does not map to one.
std::optional<LocalDateTime> local_date_time(std::int64_t ms);

// Today's local date at the instant (the epoch's date when it does not map).
quota::CivilDate local_today(std::int64_t now_ms);

// Whole days from `from` to `to`, negative when `to` lies before.
std::int64_t days_between(const quota::CivilDate& from, const quota::CivilDate& to);

}  // namespace qm::app
