/*
 * Writes the vault's status, key, reset and account-switch records and the application's details
 * as JSON objects, and supplies the wire texts for BiometricIssue. Records without a path are
 * written by overloads that return nothing. Those with a path return a JsonWriteResult, because
 * writing a path can fail.
 */
#include "qm/app/records/vault_records.h"

#include <array>

#include "qm/app/command/vocabulary.h"

namespace qm::app {
namespace {

// The array holds no enum values, so a text's position is its only link to a BiometricIssue value.
// Reordering the array or the enum alone would pair texts with the wrong issues.
constexpr std::array<std::string_view, 3> kBiometricIssues = {"not_enrolled", "offline", "lockout"};

}  // namespace

// Only the parameter's type matters, as it selects the overload; the value is ignored and the
// whole table is returned.
std::span<const std::string_view> wire_texts(BiometricIssue) {
  return kBiometricIssues;
}

void write_json(core::JsonWriter& w, const VaultStatus& r) {
  w.begin_object();
  core::json_field_bool(w, "initialized", r.initialized);
  core::json_field_bool(w, "unlocked", r.unlocked);
  core::json_field_bool(w, "secret_key_on_device", r.secret_key_on_device);
  core::json_field_bool(w, "biometric_supported", r.biometric_supported);
  core::json_field_bool(w, "biometric_available", r.biometric_available);
  core::json_field_opt_enum(w, "biometric_issue", r.biometric_issue);
  core::json_field_bool(w, "biometric_enabled", r.biometric_enabled);
  core::json_field_bool(w, "biometric_pending", r.biometric_pending);
  core::json_field_bool(w, "password_required", r.password_required);
  w.end_object();
}

void write_json(core::JsonWriter& w, const RecoveryKit& r) {
  w.begin_object();
  core::json_field_string(w, "secret_key", r.secret_key.view());
  // The key is written in either case, with null when there is no recovery code, so a reader finds
  // the member present every time.
  w.key("recovery_code");
  if (r.recovery_code)
    w.string(r.recovery_code->view());
  else
    w.null();
  w.end_object();
}

void write_json(core::JsonWriter& w, const SecretKeyView& r) {
  w.begin_object();
  core::json_field_string(w, "secret_key", r.secret_key.view());
  core::json_field_opt_string(w, "email", r.email);
  w.end_object();
}

// If the path can't be written, QM_TRY returns before end_object and the object stays unclosed. A
// caller must therefore check the result before it uses the writer's output.
core::JsonWriteResult write_json(core::JsonWriter& w, const SwitchResult& r) {
  w.begin_object();
  core::json_field_u64(w, "imported", r.imported);
  core::json_field_u64(w, "skipped_files", r.skipped_files);
  QM_TRY(core::json_field_path(w, "backup_dir", r.backup_dir));
  w.end_object();
  return {};
}

core::JsonWriteResult write_json(core::JsonWriter& w, const AppInfo& r) {
  w.begin_object();
  core::json_field_string(w, "version", r.version);
  core::json_field_opt_string(w, "commit", r.commit);
  core::json_field_bool(w, "debug", r.debug);
  core::json_field_string(w, "os", r.os);
  core::json_field_string(w, "arch", r.arch);
  QM_TRY(core::json_field_path(w, "data_dir", r.data_dir));
  // The log folder may be absent, which is no error; as with data_dir, a failed path write ends
  // the function early.
  QM_TRY(core::json_field_opt_path(w, "log_dir", r.log_dir));
  core::json_field_bool(w, "isolated", r.isolated);
  core::json_field_string(w, "server", r.server);
  w.end_object();
  return {};
}

void write_json(core::JsonWriter& w, const ResetPreview& r) {
  w.begin_object();
  core::json_field_opt_string(w, "email", r.email);
  core::json_field_bool(w, "admin", r.admin);
  core::json_field_opt_u64(w, "items", r.items);
  core::json_field_bool(w, "pending", r.pending);
  w.end_object();
}

}  // namespace qm::app
