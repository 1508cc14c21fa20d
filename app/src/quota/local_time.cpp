/*
 * Converts millisecond timestamps to local calendar dates and times and counts the days between
 * two dates.
 */
#include "qm/app/quota/local_time.h"

#include <chrono>
#include <ctime>

namespace qm::app {

// For -1500 ms the division gives -((1500 + 999) / 1000) = -2, the second that holds the instant;
// plain division would give -1.
std::optional<LocalDateTime> local_date_time(std::int64_t ms) {
  // Floor division, so that an instant before the epoch names the second it falls in.
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr)
    return std::nullopt;
  // The C library counts years from 1900 and months from 0, hence the additions.
  return LocalDateTime{
      {tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)},
      tm.tm_hour,
      tm.tm_min};
}

quota::CivilDate local_today(std::int64_t now_ms) {
  if (const auto now = local_date_time(now_ms))
    return now->date;
  return {};
}

// Counts calendar days, so clock changes have no effect, and gives a negative number when to lies
// before from.
std::int64_t days_between(const quota::CivilDate& from, const quota::CivilDate& to) {
  using namespace std::chrono;
  const auto day = [](const quota::CivilDate& d) {
    return sys_days(year_month_day(year(d.year), month(d.month), std::chrono::day(d.day)));
  };
  return (day(to) - day(from)).count();
}

}  // namespace qm::app
