/*
 * Defines how a TrackEntry is read from JSON and reads a required list of them from the arguments.
 */
#include "qm/app/secrets/secret_track_entry.h"

#include <nlohmann/json.hpp>

namespace qm::app {
namespace {

using core::json_member;
using core::JsonMember;
using enum core::JsonPresence;

// An entry without a path or scope is refused; exclude may be left out.
constexpr JsonMember<TrackEntry> kTrackEntryMembers[] = {
    json_member<&TrackEntry::path>("path", kRequired),
    json_member<&TrackEntry::scope>("scope", kRequired),
    json_member<&TrackEntry::exclude>("exclude", kDefaulted),
};
constexpr core::JsonRecordSpec<TrackEntry> kTrackEntrySpec{"struct TrackEntry", kTrackEntryMembers,
                                                           2};

}  // namespace

// The argument carries only a type, so the overload can be picked without a TrackEntry object.
const core::JsonRecordSpec<TrackEntry>& json_record_spec(std::type_identity<TrackEntry>) {
  return kTrackEntrySpec;
}

ArgResult<std::vector<TrackEntry>> arg_track_entries(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &core::json_read_as<std::vector<TrackEntry>>);
}

}  // namespace qm::app
