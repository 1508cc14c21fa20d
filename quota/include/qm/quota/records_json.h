// quota/records_json.h — the JSON forms of the quota records: the snapshot as command results
// carry it and as the device stores it, a window label alone (the alert key), and the stored
// list of alert keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qm/core/json/json_read_error.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"
#include "qm/quota/records.h"

namespace qm::quota {

// Member writers for records that embed these (the entry views of the quota page).
void write_json(core::JsonWriter& w, const QuotaWindowId& label);
void write_json(core::JsonWriter& w, const WindowKind& kind);
void write_json(core::JsonWriter& w, const Window& window);
void write_json(core::JsonWriter& w, const Snapshot& snapshot);

// The compact text {"plan","windows","fetched_at"}; non-finite numbers are written as null.
std::string quota_snapshot_json(const Snapshot& snapshot);

// The compact text of a label alone: "\"five_hour\"" or {"minutes":90}. It is the identity of a
// window in the record of low-quota notices already given.
std::string quota_window_id_json(const QuotaWindowId& label);

// Reads a stored snapshot: one JSON object followed only by white space, members by name,
// unknown members skipped, a member given twice refused; any refusal makes the whole value
// unreadable. A null written in place of a non-finite count or money number reads back as NaN,
// so every snapshot this library writes reads back.
Result<Snapshot, core::JsonReadError> quota_snapshot_read(std::string_view text);

// The compact JSON array of the alert keys.
std::string quota_alert_keys_json(const std::vector<std::string>& keys);
// The stored alert keys; an unreadable text gives the empty list.
std::vector<std::string> quota_alert_keys_read(std::string_view text);

}  // namespace qm::quota
