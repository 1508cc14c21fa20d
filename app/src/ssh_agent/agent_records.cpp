/*
 * Writes the agent's confirmation requests and its recent-use entries as JSON objects into a
 * writer the caller supplies. The writer for a queued confirmation nests the request's own object,
 * so a field added to the request appears in both outputs.
 */
#include "qm/app/ssh_agent/agent_records.h"

#include "qm/core/json/json_fields.h"

namespace qm::app {

using namespace core;

void write_json(JsonWriter& w, const ConfirmRequest& r) {
  w.begin_object();
  json_field_u64(w, "id", r.id);
  json_field_string(w, "key_id", r.key_id);
  json_field_string(w, "key_name", r.key_name);
  json_field_string(w, "fingerprint", r.fingerprint);
  json_field_opt_string(w, "app", r.app);
  json_field_string_list(w, "commands", r.commands);
  json_field_string(w, "origin", r.origin);
  json_field_opt_string(w, "host", r.host);
  json_field_bool(w, "forwarded", r.forwarded);
  json_field_bool(w, "locked", r.locked);
  json_field_i64(w, "deadline", r.deadline);
  w.end_object();
}

void write_json(JsonWriter& w, const PendingConfirm& r) {
  w.begin_object();
  // key() names the member and leaves the value open, so the nested object has to follow directly.
  w.key("request");
  write_json(w, r.request);
  json_field_u64(w, "queued", r.queued);
  w.end_object();
}

void write_json(JsonWriter& w, const AgentLogEntry& r) {
  w.begin_object();
  json_field_i64(w, "at", r.at);
  json_field_string(w, "key_name", r.key_name);
  json_field_string(w, "client", r.client);
  json_field_opt_string(w, "host", r.host);
  json_field_bool(w, "allowed", r.allowed);
  w.end_object();
}

}  // namespace qm::app
