// app/quota/quota_notices.h — telling the user by desktop notification when a usage window runs
// low (once until it recovers) and when a renewal comes near (once per date). The marks that
// remember what was told are per-device values of the entry, so they outlive locks and restarts
// but are never synchronised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/quota/quota_services.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/vault.h"
#include "qm/quota/entry.h"
#include "qm/quota/records.h"

namespace qm::app {

struct QuotaNotice {
  std::string title;
  std::string body;
  friend bool operator==(const QuotaNotice&, const QuotaNotice&) = default;
};

// "5 小时额度", "每日额度", … "加油包"; a minutes label in whole days, hours or minutes.
std::string quota_window_label_text(const quota::QuotaWindowId& label);

// "{name} 余量不足" and the label text, what is left and when it resets (local time; the date
// only when it is not today).
QuotaNotice quota_low_notice(const quota::QuotaEntry& entry, const quota::Window& window,
                             std::int64_t now_ms);

// Updates the entry's marks of announced low windows for its new snapshot: a newly low window
// is marked and its notice appended, a window no longer low unmarked. The marks are written
// only when they changed. A failed read or write of the marks is returned.
core::DbResult<void> quota_alert_marks_update(core::Vault& vault, const quota::QuotaEntry& entry,
                                              const quota::Snapshot& snapshot,
                                              std::vector<QuotaNotice>& notices,
                                              std::int64_t now_ms);

// Announces every renewal due within `quota_renew_days` that was not announced for the same
// date yet, with `quota_notify` on. Never fails: a store error ends it, what was collected is
// still shown.
void quota_renew_remind(QuotaServices& services, const std::vector<quota::QuotaEntry>& entries);

// Shows one notice; a failure is logged as "发送系统通知失败：{}" and dropped.
void quota_send_notification(QuotaServices& services, const QuotaNotice& notice);

}  // namespace qm::app
