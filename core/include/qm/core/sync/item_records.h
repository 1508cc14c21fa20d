// core/sync/item_records.h — the bodies of the push and the pull: items travel with their type
// as a keyed tag and their body as the vault's envelope.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm/core/json/json_value_read.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/sync/remote_records.h"

namespace qm::core::sync {

// The body of a push: {"items":[...]} with each item written as id, base_revision (the item's
// local revision), type_enc, ciphertext, updated_at, deleted. Cannot fail.
struct PushRequest {
  std::span<const SyncItem> items;
};
void write_json(JsonWriter& w, const PushRequest& request);

struct PushResponse {
  std::vector<PushResult> results;
  std::int64_t current_revision = 0;
};

struct PullResponse {
  std::vector<SyncItem> items;
  std::int64_t current_revision = 0;
  bool has_more = false;
};

// Readers of whole answer bodies. A push result is tagged by "status" ("ok" or "conflict",
// anywhere in the object); every member listed is required and null is never a value.
JsonReadResult<PushResponse> read_push_response(std::string_view body);
JsonReadResult<PullResponse> read_pull_response(std::string_view body);

}  // namespace qm::core::sync
