/*
 * Writes the quota views as JSON objects and classifies quota errors as transient or not. Each
 * write_json overload opens and closes its own object, so it can be used wherever the writer
 * expects a value. Nested parts go through the private helpers or the snapshot's own writer. The
 * key strings are fixed here by hand, so renaming a struct member does not change the output.
 */
#include "qm/app/quota/quota_records.h"

#include "qm/core/json/json_fields.h"
#include "qm/quota/records_json.h"

namespace qm::app {
namespace {

// "kind" follows the local flag while "local" follows the presence of a tool. The two are tested
// independently, so changing one does not change the other.
void write_source(core::JsonWriter& w, const QuotaEntrySource& source) {
  w.begin_object();
  core::json_field_string(w, "kind", source.local ? "local" : "key");
  core::json_field_string(w, "label", source.label);
  if (source.tool)
    core::json_field_string(w, "local", quota::local_source_id(*source.tool));
  else
    core::json_field_null(w, "local");
  w.end_object();
}

void write_error(core::JsonWriter& w, const quota::QuotaError& error) {
  w.begin_object();
  core::json_field_string(w, "kind", quota::quota_error_kind_name(error.kind()));
  core::json_field_string(w, "message", error.text());
  // Derived while writing rather than stored in the error, so it follows quota_error_transient.
  core::json_field_bool(w, "transient", quota_error_transient(error));
  w.end_object();
}

}  // namespace

// An upstream error counts as transient for status 429 and from 500 up: 503 gives true, 404 gives
// false. This does not set the retry time; quota_next_after_failure does, and it gives
// kAuthorization the full interval although it is transient here.
bool quota_error_transient(const quota::QuotaError& error) {
  using Kind = quota::QuotaError::Kind;
  switch (error.kind()) {
    case Kind::kExpired:
    case Kind::kAuthorization:
    case Kind::kNetwork:
      return true;
    case Kind::kUpstream:
      return error.status() == 429 || error.status() >= 500;
    default:
      return false;
  }
}

void write_json(core::JsonWriter& w, const QuotaEntryView& v) {
  w.begin_object();
  core::json_field_string(w, "id", v.id);
  core::json_field_string(w, "name", v.name);
  core::json_field_string(w, "provider", v.provider);
  core::json_field_bool(w, "auto", v.automatic);
  core::json_field_bool(w, "experimental", v.experimental);
  w.key("source");
  if (v.source)
    write_source(w, *v.source);
  else
    w.null();
  core::json_field_opt_string(w, "plan", v.plan);
  // A key must be followed by exactly one value, hence the explicit null in each else branch here.
  w.key("snapshot");
  if (v.snapshot)
    quota::write_json(w, *v.snapshot);
  else
    w.null();
  // Independent of the snapshot: a failed reading keeps the previous snapshot in the entry's
  // state, so old figures and a new error can exist together.
  w.key("error");
  if (v.error)
    write_error(w, *v.error);
  else
    w.null();
  core::json_field_bool(w, "checking", v.checking);
  core::json_field_opt_i64(w, "checked_at", v.checked_at);
  core::json_field_f64(w, "alert_threshold", v.alert_threshold);
  core::json_field_bool(w, "low", v.low);
  core::json_field_opt_string(w, "renew_on", v.renew_on);
  core::json_field_opt_i64(w, "renew_in_days", v.renew_in_days);
  core::json_field_opt_string(w, "monthly_price", v.monthly_price);
  w.end_object();
}

void write_json(core::JsonWriter& w, const QuotaProviderView& p) {
  w.begin_object();
  core::json_field_string(w, "id", p.id);
  core::json_field_string(w, "label", p.label);
  core::json_field_opt_string(w, "key_provider", p.key_provider);
  // The nested object is written inline, and null stands for a provider without a local source.
  w.key("local");
  if (p.local) {
    w.begin_object();
    core::json_field_string(w, "credential_ref", p.local->credential_ref);
    core::json_field_string(w, "label", p.local->label);
    core::json_field_string(w, "command", p.local->command);
    core::json_field_bool(w, "detected", p.local->detected);
    w.end_object();
  } else {
    w.null();
  }
  core::json_field_bool(w, "experimental", p.experimental);
  w.end_object();
}

void write_json(core::JsonWriter& w, const QuotaSuggestion& s) {
  w.begin_object();
  core::json_field_string(w, "provider", s.provider);
  core::json_field_string(w, "credential_ref", s.credential_ref);
  core::json_field_string(w, "name", s.name);
  core::json_field_string(w, "source", s.source);
  w.end_object();
}

}  // namespace qm::app
