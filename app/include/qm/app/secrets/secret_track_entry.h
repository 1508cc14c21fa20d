// app/secrets/secret_track_entry.h — one file secret_track is asked to track, with its record
// reader and argument reader. It reads from an object (unknown members skipped) or from an array
// of the members' values in declaration order; a failure carries the record reader's message
// after the usual "invalid args" lead.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qm/app/command/arg_readers.h"
#include "qm/app/secrets/secret_vocabulary.h"
#include "qm/core/json/json_record_read.h"

namespace qm::app {

struct TrackEntry {
  std::string path;
  Scope scope = Scope::kAll;
  bool exclude = false;
  friend bool operator==(const TrackEntry&, const TrackEntry&) = default;
};

const core::JsonRecordSpec<TrackEntry>& json_record_spec(std::type_identity<TrackEntry>);

ArgResult<std::vector<TrackEntry>> arg_track_entries(const ArgSource& src, std::string_view key);

}  // namespace qm::app
