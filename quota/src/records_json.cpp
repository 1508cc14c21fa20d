/*
 * Writes snapshots, window labels and alert keys as JSON and reads snapshots and alert keys back.
 * Writing descends through the write_json overloads into one JsonWriter. Reading parses the text
 * strictly, then goes from read_snapshot through read_window to read_label and read_kind, and the
 * first failure ends it. Both directions spell the member names and type words separately, so a
 * change to one needs the same change in the other.
 */
#include "qm/quota/records_json.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_fields.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_value_read.h"

namespace qm::quota {
namespace {

using core::JsonReadError;
using core::JsonWriter;
using Json = nlohmann::json;

// The position found here is cast to QuotaWindowId::Name, so the order must match the enum and the
// texts must match quota_window_name. "minutes" is left out because that label is written as an
// object carrying its number.
constexpr std::array<std::string_view, 11> kPlainNames = {
    "five_hour", "daily",   "weekly", "monthly", "plan",   "opus",
    "mcp",       "credits", "extra",  "balance", "booster"};
// The order fixes the case numbers in read_kind.
constexpr std::array<std::string_view, 3> kKindTypes = {"percent", "count", "money"};

template <class T>
using Read = Result<T, JsonReadError>;

// Only absence is an error here: a null member is returned like any other value. The pointer
// refers into the object, which must stay alive while it is used.
Read<const Json*> required(const Json& object, std::string_view name) {
  const auto it = object.find(name);
  if (it == object.end())
    return fail(core::json_missing_field(name));
  return &*it;
}

// Absent and null both read as none.
const Json* optional_member(const Json& object, std::string_view name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null())
    return nullptr;
  return &*it;
}

Read<const Json*> object_of(const Json& value, std::string_view expected) {
  if (!value.is_object())
    return fail(core::json_invalid_type(value, expected));
  return &value;
}

// A count or money number; null stands for a non-finite value the writer could not spell.
Read<double> kind_number(const Json& object, std::string_view name) {
  // The member itself must still be present; only an explicit null turns into NaN.
  QM_TRY_ASSIGN(const Json* value, required(object, name));
  if (value->is_null())
    return std::numeric_limits<double>::quiet_NaN();
  return core::json_read_f64(*value);
}

Read<QuotaWindowId> read_label(const Json& value) {
  // Matches {"minutes":90} and nothing wider. The size test comes before begin() is read, so an
  // empty object falls through to the name lookup instead of dereferencing the end.
  if (value.is_object() && value.size() == 1 && value.begin().key() == "minutes") {
    QM_TRY_ASSIGN(const std::uint32_t minutes, core::json_read_u32(value.begin().value()));
    return QuotaWindowId::of_minutes(minutes);
  }
  QM_TRY_ASSIGN(const std::size_t index, core::json_read_variant(value, kPlainNames));
  return QuotaWindowId::named(static_cast<QuotaWindowId::Name>(index));
}

Read<WindowKind> read_kind(const Json& value) {
  QM_TRY_ASSIGN(const Json* object, object_of(value, "struct WindowKind"));
  QM_TRY_ASSIGN(const Json* type, required(*object, "type"));
  QM_TRY_ASSIGN(const std::size_t index, core::json_read_variant(*type, kKindTypes));
  // Should the variant reader accept some other JSON form, the type is still refused unless it is
  // a plain string.
  if (!type->is_string())
    return fail(core::json_invalid_type(*type, "a string"));
  switch (index) {
    case 0:
      return WindowKind{PercentKind{}};
    case 1: {
      QM_TRY_ASSIGN(const double used, kind_number(*object, "used"));
      QM_TRY_ASSIGN(const double limit, kind_number(*object, "limit"));
      return WindowKind{CountKind{used, limit}};
    }
    // Stands for money, the last entry of kKindTypes. A further type needs its own case, or it
    // would be read as money.
    default: {
      QM_TRY_ASSIGN(const double amount, kind_number(*object, "amount"));
      QM_TRY_ASSIGN(const Json* currency, required(*object, "currency"));
      QM_TRY_ASSIGN(std::string text, core::json_read_string(*currency));
      return WindowKind{MoneyKind{amount, std::move(text)}};
    }
  }
}

Read<Window> read_window(const Json& value) {
  QM_TRY_ASSIGN(const Json* object, object_of(value, "struct Window"));
  Window window;
  QM_TRY_ASSIGN(const Json* label, required(*object, "label"));
  QM_TRY_ASSIGN(window.label, read_label(*label));
  QM_TRY_ASSIGN(const Json* kind, required(*object, "kind"));
  QM_TRY_ASSIGN(window.kind, read_kind(*kind));
  // An absent or null figure leaves the field empty, which keeps "not known" apart from a real 0.
  if (const Json* used = optional_member(*object, "used_percent")) {
    QM_TRY_ASSIGN(window.used_percent, core::json_read_f64(*used));
  }
  if (const Json* resets = optional_member(*object, "resets_at")) {
    QM_TRY_ASSIGN(window.resets_at, core::json_read_i64(*resets));
  }
  return window;
}

// The first problem met, in the order plan, windows, fetched_at, is the one reported.
Read<Snapshot> read_snapshot(const Json& value) {
  QM_TRY_ASSIGN(const Json* object, object_of(value, "struct Snapshot"));
  Snapshot snapshot;
  if (const Json* plan = optional_member(*object, "plan")) {
    QM_TRY_ASSIGN(snapshot.plan, core::json_read_string(*plan));
  }
  QM_TRY_ASSIGN(const Json* windows, required(*object, "windows"));
  if (!windows->is_array())
    return fail(core::json_invalid_type(*windows, "a sequence"));
  // One unreadable window fails the whole snapshot rather than being skipped. An empty array is
  // accepted.
  for (const Json& element : *windows) {
    QM_TRY_ASSIGN(Window window, read_window(element));
    snapshot.windows.push_back(std::move(window));
  }
  QM_TRY_ASSIGN(const Json* fetched, required(*object, "fetched_at"));
  QM_TRY_ASSIGN(snapshot.fetched_at, core::json_read_i64(*fetched));
  return snapshot;
}

}  // namespace

void write_json(JsonWriter& w, const QuotaWindowId& label) {
  // Named labels become a bare string such as "five_hour"; a minute count becomes an object such
  // as {"minutes":90}. read_label tells the two apart by that shape.
  if (label.name != QuotaWindowId::Name::kMinutes) {
    w.string(quota_window_name(label.name));
    return;
  }
  w.begin_object();
  core::json_field_u32(w, "minutes", label.minutes);
  w.end_object();
}

void write_json(JsonWriter& w, const WindowKind& kind) {
  w.begin_object();
  // Percent carries no numbers of its own: its figure is the used_percent member of the enclosing
  // window.
  if (std::holds_alternative<PercentKind>(kind)) {
    core::json_field_string(w, "type", "percent");
  } else if (const auto* count = std::get_if<CountKind>(&kind)) {
    core::json_field_string(w, "type", "count");
    core::json_field_f64(w, "used", count->used);
    core::json_field_f64(w, "limit", count->limit);
  } else {
    // std::get throws on a mismatch, so this branch relies on percent and count having been ruled
    // out above. A new alternative in WindowKind needs its own branch.
    const auto& money = std::get<MoneyKind>(kind);
    core::json_field_string(w, "type", "money");
    core::json_field_f64(w, "amount", money.amount);
    core::json_field_string(w, "currency", money.currency);
  }
  w.end_object();
}

void write_json(JsonWriter& w, const Window& window) {
  w.begin_object();
  core::json_field_record(w, "label", window.label);
  core::json_field_record(w, "kind", window.kind);
  core::json_field_opt_f64(w, "used_percent", window.used_percent);
  core::json_field_opt_i64(w, "resets_at", window.resets_at);
  w.end_object();
}

void write_json(JsonWriter& w, const Snapshot& snapshot) {
  w.begin_object();
  core::json_field_opt_string(w, "plan", snapshot.plan);
  core::json_field_list(w, "windows", snapshot.windows);
  core::json_field_i64(w, "fetched_at", snapshot.fetched_at);
  w.end_object();
}

std::string quota_snapshot_json(const Snapshot& snapshot) {
  JsonWriter w;
  write_json(w, snapshot);
  return w.take();
}

std::string quota_window_id_json(const QuotaWindowId& label) {
  JsonWriter w;
  write_json(w, label);
  return w.take();
}

// Broken JSON and well-formed JSON of the wrong shape both come back as a JsonReadError.
Result<Snapshot, JsonReadError> quota_snapshot_read(std::string_view text) {
  QM_TRY_ASSIGN(const Json value, core::json_parse_strict(text));
  return read_snapshot(value);
}

std::string quota_alert_keys_json(const std::vector<std::string>& keys) {
  JsonWriter w;
  core::write_json(w, keys);
  return w.take();
}

// Unlike the snapshot reader, this one reports no error: text that doesn't parse, or isn't a list
// of strings, gives an empty list, the same as "[]" does.
std::vector<std::string> quota_alert_keys_read(std::string_view text) {
  auto value = core::json_parse_strict(text);
  if (!value.ok())
    return {};
  auto keys = core::json_read_string_list(*value);
  if (!keys.ok())
    return {};
  return std::move(keys).value();
}

}  // namespace qm::quota
