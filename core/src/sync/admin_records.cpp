/*
 * Translates device, invite, user, statistics and blob records between JSON and structs for the
 * calls in api.cpp. An answer's text goes from a public read function to read_answer together with
 * a converter; list answers add a step in which read_list applies the record's converter to the
 * elements. Requests go the other way, through write_json overloads that write one object each. No
 * state is kept between calls.
 */
#include "qm/core/sync/admin_records.h"

#include "member_reader.h"
#include "qm/core/json/json_fields.h"

namespace qm::core::sync {

namespace {

JsonReadResult<Device> device_from_json(const nlohmann::json& value) {
  // The first member that cannot be read ends the function with its error, so a half-filled record
  // is never handed out. The other converters here work the same way.
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "Device"));
  Device out;
  QM_TRY_ASSIGN(out.id, r.string("id"));
  QM_TRY_ASSIGN(out.name, r.string("name"));
  QM_TRY_ASSIGN(out.platform, r.string("platform"));
  QM_TRY_ASSIGN(out.created_at, r.i64("created_at"));
  QM_TRY_ASSIGN(out.last_seen, r.i64("last_seen"));
  QM_TRY_ASSIGN(out.current, r.boolean("current"));
  return out;
}

JsonReadResult<Invite> invite_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "Invite"));
  // Code, note and the two fields about use are optional; the id and the other two times must be
  // there.
  Invite out;
  QM_TRY_ASSIGN(out.code, r.opt_string("code"));
  QM_TRY_ASSIGN(out.id, r.string("id"));
  QM_TRY_ASSIGN(out.note, r.opt_string("note"));
  QM_TRY_ASSIGN(out.created_at, r.i64("created_at"));
  QM_TRY_ASSIGN(out.expires_at, r.i64("expires_at"));
  QM_TRY_ASSIGN(out.used_by_email, r.opt_string("used_by_email"));
  QM_TRY_ASSIGN(out.used_at, r.opt_i64("used_at"));
  return out;
}

JsonReadResult<AdminUser> admin_user_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "AdminUser"));
  AdminUser out;
  QM_TRY_ASSIGN(out.id, r.string("id"));
  QM_TRY_ASSIGN(out.email, r.string("email"));
  // The role is fetched as raw JSON because read_role does the conversion, here as well as for the
  // account bundle.
  QM_TRY_ASSIGN(const nlohmann::json* role, r.member("role"));
  QM_TRY_ASSIGN(out.role, read_role(*role));
  QM_TRY_ASSIGN(out.created_at, r.i64("created_at"));
  QM_TRY_ASSIGN(out.disabled, r.boolean("disabled"));
  QM_TRY_ASSIGN(out.device_count, r.i64("device_count"));
  QM_TRY_ASSIGN(out.item_count, r.i64("item_count"));
  QM_TRY_ASSIGN(out.used_bytes, r.i64("used_bytes"));
  QM_TRY_ASSIGN(out.quota_bytes, r.opt_i64("quota_bytes"));
  return out;
}

JsonReadResult<ServerStats> stats_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "ServerStats"));
  ServerStats out;
  QM_TRY_ASSIGN(out.accounts, r.i64("accounts"));
  QM_TRY_ASSIGN(out.items, r.i64("items"));
  // The disk sizes are read as unsigned 64-bit numbers, unlike the signed counts above.
  QM_TRY_ASSIGN(out.disk_total_bytes, r.u64("disk_total_bytes"));
  QM_TRY_ASSIGN(out.disk_free_bytes, r.u64("disk_free_bytes"));
  QM_TRY_ASSIGN(out.version, r.string("version"));
  return out;
}

JsonReadResult<MissingBlobs> missing_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "MissingBlobs"));
  MissingBlobs out;
  QM_TRY_ASSIGN(const nlohmann::json* missing, r.member("missing"));
  QM_TRY_ASSIGN(out.missing, json_read_string_list(*missing));
  return out;
}

// Gives the list the same signature as a single record's converter, so read_answer can take
// either.
JsonReadResult<std::vector<Device>> devices_from_json(const nlohmann::json& v) {
  return read_list(v, &device_from_json);
}
JsonReadResult<std::vector<Invite>> invites_from_json(const nlohmann::json& v) {
  return read_list(v, &invite_from_json);
}
JsonReadResult<std::vector<AdminUser>> users_from_json(const nlohmann::json& v) {
  return read_list(v, &admin_user_from_json);
}

}  // namespace

void write_json(JsonWriter& w, const UpdateUserRequest& request) {
  w.begin_object();
  // Leaving the flag unset writes null, so it stays distinct from false; the key is present either
  // way.
  w.key("disabled");
  if (request.disabled)
    w.boolean(*request.disabled);
  else
    w.null();
  json_field_opt_i64(w, "quota_bytes", request.quota_bytes);
  w.end_object();
}

void write_json(JsonWriter& w, const CreateInviteRequest& request) {
  w.begin_object();
  json_field_opt_string(w, "note", request.note);
  w.end_object();
}

void write_json(JsonWriter& w, const BlobsMissingRequest& request) {
  w.begin_object();
  json_field_string_list(w, "ids", request.ids);
  w.end_object();
}

void write_json(JsonWriter& w, const BlobReserveRequest& request) {
  w.begin_object();
  json_field_i64(w, "bytes", request.bytes);
  w.end_object();
}

JsonReadResult<std::vector<Device>> read_device_list(std::string_view body) {
  return read_answer(body, &devices_from_json);
}
// Reads the one invite that api_admin_create_invite gets back; a listing needs read_invite_list.
JsonReadResult<Invite> read_invite(std::string_view body) {
  return read_answer(body, &invite_from_json);
}
JsonReadResult<std::vector<Invite>> read_invite_list(std::string_view body) {
  return read_answer(body, &invites_from_json);
}
JsonReadResult<std::vector<AdminUser>> read_admin_user_list(std::string_view body) {
  return read_answer(body, &users_from_json);
}
JsonReadResult<ServerStats> read_server_stats(std::string_view body) {
  return read_answer(body, &stats_from_json);
}
JsonReadResult<MissingBlobs> read_missing_blobs(std::string_view body) {
  return read_answer(body, &missing_from_json);
}

}  // namespace qm::core::sync
