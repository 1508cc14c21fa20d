// core/update/manifest.h — the update manifest as the updater reads it: the newest release's
// version, notes, date and package for this platform, and the notes of several releases in its
// "history"; and the newer release as the user sees it.
//
//   {"version": "0.6.0", "notes": "…", "pub_date": "2026-12-01T08:00:00Z",
//    "platforms": {"linux-x86_64-bin": {"url": "https://…", "signature": "<base64>"}},
//    "history": [{"version": "0.6.0", "date": "2026-12-01", "notes": "…"}, …]}
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/result.h"
#include "qm/core/update/semver.h"

namespace qm::core {

struct ReleaseNotes {
  std::string version;
  std::optional<std::string> date;
  std::string notes;
  friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
};

// A newer release found in the manifest, kept so that installing needs no second check.
struct PendingRelease {
  std::string version;  // normalised: no leading "v"
  std::optional<std::string> pub_date;
  std::string url;        // the package of this platform
  std::string signature;  // base64 of its minisign signature file
  std::string notes;      // the manifest's "notes", empty when absent
  std::string manifest;   // the manifest's whole JSON text
};

// The newer release as the user sees it.
struct AvailableUpdate {
  std::string version;
  std::vector<ReleaseNotes> notes;  // never empty
  std::optional<std::string> date;  // year-month-day
  friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
};

struct ManifestError {
  enum class Kind : std::uint8_t {
    kInvalid,     // not JSON, or a manifest that breaks the rules
    kNoPlatform,  // no package for any of this build's platform keys
  };
  Kind kind = Kind::kInvalid;
  std::string text;  // the English sentence the log and the message show
};

// Reads the manifest text. Answers the newer release, or none when the manifest's version is
// not newer than `current`. `platform_keys` are looked up in "platforms" in order.
Result<std::optional<PendingRelease>, ManifestError> read_update_manifest(
    std::string_view text, const SemVer& current, std::span<const std::string_view> platform_keys);

// One element of "history": an object with "version" and "notes" strings and an optional
// "date" (string or null), or an array [version, date, notes]; nullopt for anything else.
std::optional<ReleaseNotes> release_notes_from_json(const nlohmann::json& value);

// The whole "history" in array order, or nullopt when it is not an array or one element fails.
std::optional<std::vector<ReleaseNotes>> release_history_from_json(const nlohmann::json& value);

// The user's view of a release: its date from "pub_date", the history entries newer than
// `current` in manifest order, or else one entry of the release's own version and notes.
AvailableUpdate available_update_from_release(const PendingRelease& release, const SemVer& current);

}  // namespace qm::core
