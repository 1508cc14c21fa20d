/*
 * Writes an UpdateStatus as a JSON object, nesting the available release and its list of notes.
 * The writer is a stream, so each key must be followed by its value and each begin by its end, in
 * the order written here. Phase names are part of the output format.
 */
#include "qm/app/updater/update_status.h"

#include "qm/core/json/json_fields.h"

namespace qm::app {
namespace {

void write_notes(core::JsonWriter& w, const core::ReleaseNotes& notes) {
  w.begin_object();
  core::json_field_string(w, "version", notes.version);
  core::json_field_opt_string(w, "date", notes.date);
  core::json_field_string(w, "notes", notes.notes);
  w.end_object();
}

void write_available(core::JsonWriter& w, const core::AvailableUpdate& update) {
  w.begin_object();
  core::json_field_string(w, "version", update.version);
  core::json_field_opt_string(w, "date", update.date);
  w.key("notes");
  w.begin_array();
  // The array is written even without notes, so readers get an empty list instead of a missing
  // key.
  for (const auto& notes : update.notes)
    write_notes(w, notes);
  w.end_array();
  w.end_object();
}

}  // namespace

// A new phase needs its own case; without one it would be reported as "idle" by the final return.
std::string_view update_phase_name(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::kIdle:
      return "idle";
    case UpdatePhase::kChecking:
      return "checking";
    case UpdatePhase::kDownloading:
      return "downloading";
    case UpdatePhase::kInstalling:
      return "installing";
  }
  return "idle";
}

void write_json(core::JsonWriter& w, const UpdateStatus& s) {
  w.begin_object();
  core::json_field_string(w, "current", s.current);
  core::json_field_opt_string(w, "disabled", s.disabled);
  core::json_field_opt_string(w, "install_blocked", s.install_blocked);
  core::json_field_string(w, "phase", update_phase_name(s.phase));
  core::json_field_opt_i64(w, "checked_at", s.checked_at);
  w.key("available");
  // The key has already been written, so a value must follow; without a release that value is
  // null.
  if (s.available)
    write_available(w, *s.available);
  else
    w.null();
  core::json_field_u64(w, "downloaded", s.downloaded);
  core::json_field_opt_u64(w, "total", s.total);
  core::json_field_opt_string(w, "error", s.error);
  w.end_object();
}

}  // namespace qm::app
