/*
 * Converts sync records between structs and JSON: push requests are written through JsonWriter,
 * and push and pull answers are parsed strictly and read member by member through MemberReader.
 * The readers nest, with a response reader passing the record reader to read_list. QM_TRY_ASSIGN
 * hands the first error straight up, so one bad record fails the whole response and no partly
 * filled one reaches the caller.
 */
#include "qm/core/sync/item_records.h"

#include <array>

#include "member_reader.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/base64.h"

namespace qm::core::sync {

namespace {

JsonReadResult<SyncItem> sync_item_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "SyncItem"));
  SyncItem out;
  QM_TRY_ASSIGN(out.id, r.string("id"));
  QM_TRY_ASSIGN(out.type_enc, r.string("type_enc"));
  QM_TRY_ASSIGN(out.ciphertext, r.bytes("ciphertext"));
  QM_TRY_ASSIGN(out.revision, r.i64("revision"));
  QM_TRY_ASSIGN(out.updated_at, r.i64("updated_at"));
  QM_TRY_ASSIGN(out.deleted, r.boolean("deleted"));
  return out;
}

// The status is read first because it decides what else is required: "ok" needs a revision,
// "conflict" needs the server's full item.
JsonReadResult<PushResult> push_result_from_json(const nlohmann::json& value) {
  static constexpr std::array<std::string_view, 2> kStatuses = {"ok", "conflict"};
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "PushResult"));
  QM_TRY_ASSIGN(const nlohmann::json* status, r.member("status"));
  // kind is an index into kStatuses, so reordering that array would swap the two branches below.
  QM_TRY_ASSIGN(const std::size_t kind, json_read_variant(*status, kStatuses));
  QM_TRY_ASSIGN(std::string id, r.string("id"));
  if (kind == 0) {
    QM_TRY_ASSIGN(const std::int64_t revision, r.i64("revision"));
    return PushResult(PushAccepted{std::move(id), revision});
  }
  QM_TRY_ASSIGN(const nlohmann::json* server, r.member("server"));
  QM_TRY_ASSIGN(SyncItem item, sync_item_from_json(*server));
  return PushResult(PushConflict{std::move(id), std::move(item)});
}

JsonReadResult<PushResponse> push_response_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "PushResponse"));
  PushResponse out;
  QM_TRY_ASSIGN(const nlohmann::json* results, r.member("results"));
  QM_TRY_ASSIGN(out.results, read_list(*results, &push_result_from_json));
  QM_TRY_ASSIGN(out.current_revision, r.i64("current_revision"));
  return out;
}

JsonReadResult<PullResponse> pull_response_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "PullResponse"));
  PullResponse out;
  QM_TRY_ASSIGN(const nlohmann::json* items, r.member("items"));
  QM_TRY_ASSIGN(out.items, read_list(*items, &sync_item_from_json));
  QM_TRY_ASSIGN(out.current_revision, r.i64("current_revision"));
  QM_TRY_ASSIGN(out.has_more, r.boolean("has_more"));
  return out;
}

}  // namespace

void write_json(JsonWriter& w, const PushRequest& request) {
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const SyncItem& item : request.items) {
    w.begin_object();
    json_field_string(w, "id", item.id);
    // Not the mirror of sync_item_from_json: the struct's revision, read from "revision" in
    // answers, is sent as "base_revision".
    json_field_i64(w, "base_revision", item.revision);
    json_field_string(w, "type_enc", item.type_enc);
    w.key("ciphertext");
    // Ciphertext is raw bytes in memory and base64 text in JSON; r.bytes() undoes this on the way
    // in.
    w.string(qm::base64_encode(item.ciphertext));
    json_field_i64(w, "updated_at", item.updated_at);
    json_field_bool(w, "deleted", item.deleted);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

JsonReadResult<PushResponse> read_push_response(std::string_view body) {
  return read_answer(body, &push_response_from_json);
}

JsonReadResult<PullResponse> read_pull_response(std::string_view body) {
  return read_answer(body, &pull_response_from_json);
}

}  // namespace qm::core::sync
