/*
 * Builds the texts of low-quota and renewal notices and decides when one is due. Marks stored per
 * entry in the vault keep the same event from being announced on every pass.
 * quota_alert_marks_update only collects notices for its caller to send, whereas
 * quota_renew_remind collects and sends its own. Sending happens outside vault access in both
 * cases.
 */
#include "qm/app/quota/quota_notices.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "qm/app/quota/local_time.h"
#include "qm/app/quota/low_rule.h"
#include "qm/core/vault/item_store.h"
#include "qm/quota/records_json.h"
#include "qm/quota/windows.h"

namespace qm::app {
namespace {

using Name = quota::QuotaWindowId::Name;

constexpr std::string_view kAlertedKey = "quota_alerted";
constexpr std::string_view kRenewKey = "quota_renew_notified";

// snprintf cuts the text to the buffer, so a huge value is shortened rather than written past its
// end.
std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string two_digits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Money comes before percent: 3.5 in USD gives "剩 3.50 USD", and 12.4 percent left gives "剩 12%".
// A window with neither gives empty text, so the notice shows only the label.
std::string remaining_text(const quota::Window& window) {
  if (const auto* money = std::get_if<quota::MoneyKind>(&window.kind))
    return "剩 " + fixed(money->amount, 2) + " " + money->currency;
  if (const auto left = quota::window_remaining_percent(window))
    return "剩 " + fixed(*left, 0) + "%";
  return "";
}

// Gives "，09:05 重置" when the reset falls on today's local date, and "，3月4日 09:05 重置" on another
// day. A missing or unconvertible time gives empty text.
std::string reset_text(const quota::Window& window, std::int64_t now_ms) {
  if (!window.resets_at)
    return "";
  const auto at = local_date_time(*window.resets_at);
  if (!at)
    return "";
  const std::string clock = two_digits(at->hour) + ":" + two_digits(at->minute);
  if (at->date == local_today(now_ms))
    return "，" + clock + " 重置";
  return "，" + std::to_string(at->date.month) + "月" + std::to_string(at->date.day) + "日 " +
         clock + " 重置";
}

// Both settings are taken in one read, so they belong to the same state of the settings. A null
// renew_days asks for the switch alone.
bool read_notify_setting(AppState& state, std::uint32_t* renew_days) {
  return state.read_settings([&](const Settings& s) {
    if (renew_days != nullptr)
      *renew_days = s.quota_renew_days;
    return s.quota_notify;
  });
}

// 0 and 1 become words; 3 days with 4 March gives "3 天后（3月4日）".
std::string renewal_day_text(std::int64_t days, const quota::CivilDate& date) {
  if (days == 0)
    return "今天";
  if (days == 1)
    return "明天";
  return std::to_string(days) + " 天后（" + std::to_string(date.month) + "月" +
         std::to_string(date.day) + "日）";
}

}  // namespace

std::string quota_window_label_text(const quota::QuotaWindowId& label) {
  switch (label.name) {
    case Name::kFiveHour:
      return "5 小时额度";
    case Name::kDaily:
      return "每日额度";
    case Name::kWeekly:
      return "每周额度";
    case Name::kMonthly:
      return "每月额度";
    case Name::kPlan:
      return "套餐额度";
    case Name::kOpus:
      return "Opus 每周额度";
    case Name::kMcp:
      return "MCP 调用次数";
    case Name::kCredits:
      return "Credits";
    case Name::kExtra:
      return "超额用量";
    case Name::kBalance:
      return "余额";
    case Name::kBooster:
      return "加油包";
    case Name::kMinutes:
      break;
  }
  // Only kMinutes gets here. The largest whole unit wins: 2880 gives "2 天额度", 180 gives "3 小时额度"
  // and 90 gives "90 分钟额度".
  const std::uint32_t n = label.minutes;
  if (n % 1440 == 0)
    return std::to_string(n / 1440) + " 天额度";
  if (n % 60 == 0)
    return std::to_string(n / 60) + " 小时额度";
  return std::to_string(n) + " 分钟额度";
}

QuotaNotice quota_low_notice(const quota::QuotaEntry& entry, const quota::Window& window,
                             std::int64_t now_ms) {
  return {entry.name + " 余量不足", quota_window_label_text(window.label) + remaining_text(window) +
                                        reset_text(window, now_ms)};
}

// A window is announced when it turns low and not again while it stays low; recovering removes its
// mark, so the next drop is announced anew. With weekly marked, a snapshot where weekly has
// recovered and daily is low leaves only daily marked and adds one notice. Marks of windows absent
// from the snapshot are kept.
core::DbResult<void> quota_alert_marks_update(core::Vault& vault, const quota::QuotaEntry& entry,
                                              const quota::Snapshot& snapshot,
                                              std::vector<QuotaNotice>& notices,
                                              std::int64_t now_ms) {
  QM_TRY_ASSIGN(const auto stored, core::device_local_get(vault, entry.id, kAlertedKey));
  std::vector<std::string> marks;
  if (stored)
    marks = quota::quota_alert_keys_read(stored->view());
  const std::vector<std::string> as_read = marks;

  for (const auto& window : snapshot.windows) {
    const std::string key = quota::quota_window_id_json(window.label);
    if (quota_window_is_low(window, entry)) {
      if (std::find(marks.begin(), marks.end(), key) == marks.end()) {
        marks.push_back(key);
        notices.push_back(quota_low_notice(entry, window, now_ms));
      }
    } else {
      std::erase(marks, key);
    }
  }
  // Unchanged marks are not written back, which spares a vault write on most steady readings.
  if (marks == as_read)
    return {};
  return core::device_local_set(vault, entry.id, kAlertedKey, quota::quota_alert_keys_json(marks));
}

// Reminds once for each renewal date of an entry, from renew_days ahead up to the day itself. A
// setting of 0 turns reminders off.
void quota_renew_remind(QuotaServices& services, const std::vector<quota::QuotaEntry>& entries) {
  std::uint32_t renew_days = 0;
  if (!read_notify_setting(services.state, &renew_days) || renew_days == 0)
    return;
  const quota::CivilDate today = local_today(services.clock.wall_ms());

  std::vector<QuotaNotice> notices;
  (void)services.state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    for (const auto& entry : entries) {
      const auto date = quota::quota_entry_next_renewal(entry, today);
      if (!date)
        continue;
      const std::int64_t days = days_between(today, *date);
      // With renew_days at 3, a renewal 3 days away passes and one 4 days away waits for a later
      // pass.
      if (days < 0 || days > renew_days)
        continue;
      // The mark is the renewal date itself, so next period's date differs from it and triggers a
      // new reminder without any cleanup.
      const std::string key = quota::civil_date_format(*date);
      QM_TRY_ASSIGN(const auto told, core::device_local_get(vault, entry.id, kRenewKey));
      if (told && told->view() == key)
        continue;
      // Marked before the notice is queued: if the write fails the loop ends without announcing
      // this entry, so it is tried again on a later pass.
      QM_TRY(core::device_local_set(vault, entry.id, kRenewKey, key));
      const std::string price = entry.monthly_price ? "，" + *entry.monthly_price : "";
      notices.push_back({entry.name + " 即将续费", renewal_day_text(days, *date) + "续费" + price});
    }
    return {};
  });
  // Notices queued before a vault error are still sent, since their marks are already stored.
  for (const auto& notice : notices)
    quota_send_notification(services, notice);
}

// A failed notification is logged and dropped; the stored mark stays, so it is not repeated.
void quota_send_notification(QuotaServices& services, const QuotaNotice& notice) {
  if (auto shown = services.notifier.show(notice.title, notice.body); !shown.ok())
    services.log.warn(kTargetQuota, "发送系统通知失败：" + shown.error().log_text());
}

}  // namespace qm::app
