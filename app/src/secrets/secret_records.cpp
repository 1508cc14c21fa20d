/*
 * Writes the secret records as JSON objects through overloads of write_json. Fields go out in the
 * order of the calls, so each key must be followed at once by its value, and each begin by its
 * end.
 */
#include "qm/app/secrets/secret_records.h"

#include "qm/app/secrets/secret_file.h"
#include "qm/core/json/json_fields.h"

namespace qm::app {

void write_json(core::JsonWriter& w, const SecretFileView& v) {
  w.begin_object();
  w.key("id");
  w.string(v.id);
  w.key("repo_id");
  w.string(v.repo_id);
  w.key("path");
  w.string(v.path);
  w.key("scope");
  w.string(json_enum_text(v.scope));
  w.key("mine");
  w.boolean(v.mine);
  core::json_field_opt_string(w, "owner_name", v.owner_name);
  core::json_field_opt_string(w, "edited_on", v.edited_on);
  core::json_field_opt_string(w, "notes", v.notes);
  w.key("size");
  w.u64(v.size);
  w.key("updated_at");
  w.i64(v.updated_at);
  w.key("conflict");
  // The key is written either way; null says that there is no conflict.
  if (v.conflict) {
    w.begin_object();
    core::json_field_opt_string(w, "edited_on", v.conflict->edited_on);
    core::json_field_opt_i64(w, "at", v.conflict->at);
    w.key("size");
    w.u64(v.conflict->size);
    w.end_object();
  } else {
    w.null();
  }
  w.key("state");
  if (v.state) {
    w.begin_object();
    w.key("kind");
    w.string(secret_state_name(v.state->state.kind));
    // The reason is written for a blocked entry only, so readers must not expect it with other
    // kinds.
    if (v.state->state.kind == SecretStateKind::kBlocked) {
      w.key("reason");
      w.string(v.state->state.reason);
    }
    w.end_object();
  } else {
    w.null();
  }
  // The time is stored with the state but written beside it, not inside the state object. Without
  // a state there is no time either.
  core::json_field_opt_i64(
      w, "checked_at", v.state ? std::optional<std::int64_t>(v.state->checked_at) : std::nullopt);
  w.end_object();
}

void write_json(core::JsonWriter& w, const SecretCandidate& c) {
  w.begin_object();
  w.key("path");
  w.string(c.path);
  w.key("size");
  w.u64(c.size);
  w.key("ignored");
  w.boolean(c.ignored);
  w.key("too_large");
  w.boolean(c.too_large);
  core::json_field_opt_string(w, "tracked_id", c.tracked_id);
  w.key("suggested_scope");
  w.string(json_enum_text(c.suggested_scope));
  w.end_object();
}

// Successes are a count, while failures are listed by path with their message, so a partly failed
// request can be shown in full. Without failures the array is empty, not absent.
void write_json(core::JsonWriter& w, const TrackResult& r) {
  w.begin_object();
  w.key("added");
  w.u64(r.added);
  w.key("failed");
  w.begin_array();
  for (const TrackResult::Failed& f : r.failed) {
    w.begin_object();
    w.key("path");
    w.string(f.path);
    w.key("message");
    w.string(f.message);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace qm::app
