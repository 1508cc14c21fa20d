/*
 * Reads the JSON that announces an update and decides whether it offers something newer than the
 * running version. read_update_manifest validates the text, compares versions and picks one
 * package, keeping the raw manifest in the result. available_update_from_release later parses that
 * kept text again to collect the notes of the releases the user has not yet installed. An absent
 * result means nothing newer, while a malformed manifest is an error.
 */
#include "qm/core/update/manifest.h"

#include <nlohmann/json.hpp>

#include "qm/core/json/json_parse.h"
#include "qm/core/update/rfc3339.h"
#include "qm/core/util/utf8.h"

namespace qm::core {
namespace {

using nlohmann::json;

ManifestError invalid(std::string why) {
  return {ManifestError::Kind::kInvalid, "invalid update manifest: " + std::move(why)};
}

// The pointer refers into the given object, so it is valid only while that object lives. A member
// that is present but null still gives a non-null pointer, which lets callers tell it from an
// absent one.
const json* member(const json& object, std::string_view name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A member that must be a string when present.
Result<std::optional<std::string>, ManifestError> optional_string(const json& object,
                                                                  std::string_view name) {
  const json* value = member(object, name);
  if (value == nullptr)
    return std::optional<std::string>();
  // JSON null counts as present and is therefore refused; only leaving the member out gives an
  // empty optional.
  if (!value->is_string())
    return fail(invalid("`" + std::string(name) + "` is not a string"));
  return std::optional<std::string>(value->get<std::string>());
}

struct Package {
  std::string url;
  std::string signature;
};

Result<Package, ManifestError> package_of(const json& object, std::string_view where) {
  const json* url = member(object, "url");
  const json* signature = member(object, "signature");
  if (url == nullptr || !url->is_string() || signature == nullptr || !signature->is_string())
    return fail(invalid(std::string(where) + " needs the strings `url` and `signature`"));
  return Package{url->get<std::string>(), signature->get<std::string>()};
}

// Keys are tried in order and the first one present decides. With the keys a and b and a manifest
// holding both, a is used. A malformed entry under a is an error and does not fall through to b.
Result<Package, ManifestError> choose_package(const json& manifest,
                                              std::span<const std::string_view> keys) {
  const json* platforms = member(manifest, "platforms");
  // Without `platforms`, the manifest itself carries `url` and `signature`. Once `platforms`
  // exists, top-level values are no longer looked at.
  if (platforms == nullptr)
    return package_of(manifest, "a manifest without `platforms`");
  if (!platforms->is_object())
    return fail(invalid("`platforms` is not an object"));
  for (const std::string_view key : keys) {
    if (const json* entry = member(*platforms, key)) {
      if (!entry->is_object())
        return fail(invalid("the platform `" + std::string(key) + "` is not an object"));
      return package_of(*entry, "the platform `" + std::string(key) + "`");
    }
  }
  std::string text;
  // A single key gets its own wording; otherwise the keys are listed quoted and comma-separated,
  // as in ["a", "b"].
  if (keys.size() == 1) {
    text = "the platform `" + std::string(keys.front()) +
           "` was not found in the response `platforms` object";
  } else {
    text = "None of the fallback platforms `[";
    for (std::size_t i = 0; i < keys.size(); ++i)
      text += (i ? ", \"" : "\"") + std::string(keys[i]) + "\"";
    text += "]` were found in the response `platforms` object";
  }
  return fail(ManifestError{ManifestError::Kind::kNoPlatform, std::move(text)});
}

}  // namespace

Result<std::optional<PendingRelease>, ManifestError> read_update_manifest(
    std::string_view text, const SemVer& current, std::span<const std::string_view> platform_keys) {
  // The JSON value lives in parsed, and the pointers taken by member() below refer into it, so
  // parsed must stay in scope until the result is built.
  auto parsed = json_parse_strict(text);
  if (!parsed.ok())
    return fail(invalid(parsed.error().message()));
  const json& manifest = parsed.value();
  if (!manifest.is_object())
    return fail(invalid("the manifest is not a JSON object"));
  const json* version_value = member(manifest, "version");
  // `name` stands in only when `version` is absent. A `version` of the wrong type is an error even
  // if `name` is a good string.
  if (version_value == nullptr)
    version_value = member(manifest, "name");
  if (version_value == nullptr || !version_value->is_string())
    return fail(invalid("missing the string `version`"));
  const std::string version_text(strip_leading_v(version_value->get_ref<const std::string&>()));
  const auto version = parse_semver(version_text);
  if (!version)
    return fail(invalid("`version` is not a semantic version: " + version_text));
  QM_TRY_ASSIGN(std::optional<std::string> notes, optional_string(manifest, "notes"));
  QM_TRY_ASSIGN(std::optional<std::string> pub_date, optional_string(manifest, "pub_date"));
  if (pub_date && !is_rfc3339_date_time(*pub_date))
    return fail(invalid("`pub_date` is not an RFC 3339 date-time: " + *pub_date));
  // This comes before the package choice, so a manifest that is not newer gives an empty result
  // even when it has no package for this platform. The notes and date have been checked by then,
  // so errors in those are still reported.
  if (!semver_newer(*version, current))
    return std::optional<PendingRelease>();
  QM_TRY_ASSIGN(Package package, choose_package(manifest, platform_keys));
  // The version is written back from its parsed form, so "v1.2.0" is stored as "1.2.0". The whole
  // manifest text is kept because the history is read from it later.
  return std::optional<PendingRelease>(PendingRelease{
      .version = version->text(),
      .pub_date = std::move(pub_date),
      .url = std::move(package.url),
      .signature = std::move(package.signature),
      .notes = notes.value_or(std::string()),
      .manifest = std::string(text),
  });
}

// Accepts two shapes: an array of exactly version, date and notes, or an object with those names.
// In both the date may be null; in the object it may also be missing. Anything else gives nullopt.
std::optional<ReleaseNotes> release_notes_from_json(const json& value) {
  if (value.is_array()) {
    if (value.size() != 3 || !value[0].is_string() || !value[2].is_string() ||
        !(value[1].is_string() || value[1].is_null()))
      return std::nullopt;
    return ReleaseNotes{
        value[0].get<std::string>(),
        value[1].is_null() ? std::nullopt : std::optional<std::string>(value[1].get<std::string>()),
        value[2].get<std::string>()};
  }
  if (!value.is_object())
    return std::nullopt;
  const json* version = member(value, "version");
  const json* notes = member(value, "notes");
  const json* date = member(value, "date");
  if (version == nullptr || !version->is_string() || notes == nullptr || !notes->is_string())
    return std::nullopt;
  if (date != nullptr && !date->is_string() && !date->is_null())
    return std::nullopt;
  return ReleaseNotes{version->get<std::string>(),
                      date != nullptr && date->is_string()
                          ? std::optional<std::string>(date->get<std::string>())
                          : std::nullopt,
                      notes->get<std::string>()};
}

// One unreadable element rejects the whole list, so a caller never receives a history with silent
// gaps.
std::optional<std::vector<ReleaseNotes>> release_history_from_json(const json& value) {
  if (!value.is_array())
    return std::nullopt;
  std::vector<ReleaseNotes> history;
  for (const json& element : value) {
    auto notes = release_notes_from_json(element);
    if (!notes)
      return std::nullopt;
    history.push_back(std::move(*notes));
  }
  return history;
}

AvailableUpdate available_update_from_release(const PendingRelease& release,
                                              const SemVer& current) {
  AvailableUpdate update{release.version, {}, std::nullopt};
  // The calendar date as written: the first ten bytes, when they end on a whole character.
  if (release.pub_date && release.pub_date->size() >= 10 &&
      is_valid_utf8(std::string_view(*release.pub_date).substr(0, 10)))
    update.date = release.pub_date->substr(0, 10);
  // A manifest that does not parse, or has no usable history, is not an error here; notes simply
  // stays empty and the fallback below fills it.
  if (auto manifest = json_parse(release.manifest); manifest.ok() && manifest.value().is_object()) {
    if (const json* history = member(manifest.value(), "history")) {
      for (ReleaseNotes& entry :
           release_history_from_json(*history).value_or(std::vector<ReleaseNotes>())) {
        const auto version = parse_semver(entry.version);
        // Keeps entries newer than the running version, in manifest order. Running 1.1.0 with a
        // history of 1.3.0, 1.2.0 and 1.1.0 keeps the first two. Entries whose version does not
        // parse are skipped.
        if (version && semver_newer(*version, current))
          update.notes.push_back(std::move(entry));
      }
    }
  }
  // Guarantees at least one entry, built from the release's own notes, even if those are empty.
  if (update.notes.empty())
    update.notes.push_back({release.version, update.date, release.notes});
  return update;
}

}  // namespace qm::core
