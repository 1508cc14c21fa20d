// app/secrets/secret_records.h — the records the secret-file commands answer with: a tracked
// file with its last state (secret_list), a candidate of the repository scan (secret_scan), and
// the outcome of a tracking run (secret_track).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/secrets/secret_hub.h"
#include "qm/app/secrets/secret_vocabulary.h"
#include "qm/core/json/json_writer.h"

namespace qm::app {

struct SecretFileView {
  std::string id;
  std::string repo_id;
  std::string path;
  Scope scope = Scope::kAll;
  bool mine = false;
  std::optional<std::string> owner_name;
  std::optional<std::string> edited_on;
  std::optional<std::string> notes;
  std::uint64_t size = 0;
  std::int64_t updated_at = 0;
  struct Conflict {
    std::optional<std::string> edited_on;
    std::optional<std::int64_t> at;
    std::uint64_t size = 0;
  };
  std::optional<Conflict> conflict;
  std::optional<SecretStateEntry> state;
};
void write_json(core::JsonWriter& w, const SecretFileView& view);

struct SecretCandidate {
  std::string path;
  std::uint64_t size = 0;
  bool ignored = false;
  bool too_large = false;
  std::optional<std::string> tracked_id;
  Scope suggested_scope = Scope::kAll;
};
void write_json(core::JsonWriter& w, const SecretCandidate& candidate);

struct TrackResult {
  std::uint64_t added = 0;
  struct Failed {
    std::string path;
    std::string message;
  };
  std::vector<Failed> failed;
};
void write_json(core::JsonWriter& w, const TrackResult& result);

}  // namespace qm::app
