/*
 * Feeds JSON manifests to the update reader and checks which package it picks, what it refuses and
 * which notes come out. The text is read first, against a running version of 0.5.0 and an ordered
 * list of platform keys. A release found that way is then combined with the running version again
 * to choose the history entries to show. Most cases are table rows, so a new rule usually needs
 * just a new row.
 */
#include "qm/core/update/manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qm::core {
namespace {

// Order is preference: the first key found under "platforms" wins, and the refusal text lists the
// keys in this order.
constexpr std::string_view kKeys[] = {"linux-x86_64-bin", "linux-x86_64"};

// The result is dereferenced unchecked, so pass only text that parses as a semantic version.
SemVer v(const char* text) {
  return *parse_semver(text);
}

// The outer result separates a refused manifest from a readable one; the inner optional is empty
// when a readable manifest announces nothing newer than current.
Result<std::optional<PendingRelease>, ManifestError> read(const std::string& text,
                                                          const char* current = "0.5.0") {
  return read_update_manifest(text, v(current), kKeys);
}

TEST(UpdateManifestTest, ChoosesThePackageOfThisPlatform) {
  struct Case {
    const char* name;
    std::string manifest;
    std::string url;  // empty: no newer release
  };
  const std::string pkg = R"({"url":"https://d/%s","signature":"c2ln"})";
  // The last two rows succeed with an empty "platforms" object, so a version that is not newer
  // ends the reading before a missing package can count as an error. A pre-release such as
  // 0.5.0-rc.1 sorts below 0.5.0 and is therefore not newer.
  const Case cases[] = {
      {"the build's own key first",
       R"({"version":"0.6.0","platforms":{"linux-x86_64":{"url":"https://d/b","signature":"s"},
           "linux-x86_64-bin":{"url":"https://d/a","signature":"s"}}})",
       "https://d/a"},
      {"the generic key alone",
       R"({"version":"0.6.0","platforms":{"linux-x86_64":{"url":"https://d/b","signature":"s"}}})",
       "https://d/b"},
      {"the single-platform form, version with a leading v",
       R"({"version":"v0.6.0","url":"https://d/c","signature":"s"})", "https://d/c"},
      {"\"name\" in place of \"version\"",
       R"({"name":"0.6.0","url":"https://d/e","signature":"s"})", "https://d/e"},
      {"the running version", R"({"version":"0.5.0","url":"https://d/c","signature":"s"})", ""},
      {"an older version", R"({"version":"0.4.9","platforms":{}})", ""},
      {"a pre-release of the running version", R"({"version":"0.5.0-rc.1","platforms":{}})", ""},
  };
  for (const Case& c : cases) {
    auto release = read(c.manifest);
    ASSERT_TRUE(release.ok()) << c.name << ": " << release.error().text;
    if (c.url.empty()) {
      EXPECT_FALSE(release.value()) << c.name;
      continue;
    }
    ASSERT_TRUE(release.value()) << c.name;
    EXPECT_EQ(release.value()->url, c.url) << c.name;
    // Holds for the row that announces v0.6.0 too: the leading v is gone from the stored version.
    EXPECT_EQ(release.value()->version, "0.6.0") << c.name;
    EXPECT_EQ(release.value()->manifest, c.manifest) << c.name;
  }
}

TEST(UpdateManifestTest, RefusesManifestsThatBreakTheRules) {
  struct Case {
    const char* manifest;
    ManifestError::Kind kind;
    // A fragment of the error text, which tells apart refusals that share a kind.
    const char* text_part;
  };
  using K = ManifestError::Kind;
  // The last row is well formed but offers only another platform, hence its own kind. Repeated
  // members need a rule of their own, because a plain JSON parse would silently keep one of the
  // two versions.
  const Case cases[] = {
      {"not json", K::kInvalid, "invalid update manifest"},
      {"[]", K::kInvalid, "not a JSON object"},
      {R"({"notes":"x"})", K::kInvalid, "`version`"},
      {R"({"version":"latest","url":"u","signature":"s"})", K::kInvalid, "semantic version"},
      {R"({"version":"0.6.0","pub_date":"soon","url":"u","signature":"s"})", K::kInvalid,
       "pub_date"},
      {R"({"version":"0.6.0","notes":5,"url":"u","signature":"s"})", K::kInvalid, "`notes`"},
      {R"({"version":"0.6.0","url":"u"})", K::kInvalid, "`signature`"},
      {R"({"version":"0.6.0","version":"0.7.0","url":"u","signature":"s"})", K::kInvalid,
       "duplicate"},
      {R"({"version":"0.6.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       K::kNoPlatform,
       R"(None of the fallback platforms `["linux-x86_64-bin", "linux-x86_64"]` were found)"},
  };
  for (const Case& c : cases) {
    auto release = read(c.manifest);
    ASSERT_FALSE(release.ok()) << c.manifest;
    EXPECT_EQ(release.error().kind, c.kind) << c.manifest;
    EXPECT_NE(release.error().text.find(c.text_part), std::string::npos)
        << c.manifest << " → " << release.error().text;
  }
  // A bad date fails the manifest even when the version is not newer.
  EXPECT_FALSE(read(R"({"version":"0.5.0","pub_date":"soon"})").ok());
}

TEST(UpdateManifestTest, BuildsTheNotesTheUserReads) {
  struct Case {
    const char* name;
    std::string members;  // added to a manifest announcing 0.6.0
    AvailableUpdate expected;
  };
  // An entry must be strictly newer to stay: with 0.5.0 running, the third row keeps 0.6.0 and
  // 0.5.1 and drops 0.5.0. When no usable entry is left, the top-level notes stand in as a single
  // entry. The overall date comes from pub_date alone, so it stays empty in the third row although
  // an entry there is dated.
  const Case cases[] = {
      {"no history: the release's own notes and date",
       R"("notes":"fixes","pub_date":"2026-12-01T08:00:00Z")",
       {"0.6.0", {{"0.6.0", "2026-12-01", "fixes"}}, "2026-12-01"}},
      {"no notes and no date", "", {"0.6.0", {{"0.6.0", std::nullopt, ""}}, std::nullopt}},
      {"the history entries newer than the running version, in manifest order",
       R"("notes":"top","history":[{"version":"0.6.0","notes":"six","date":"2026-12-01"},
          ["0.5.1",null,"five-one"],{"version":"0.5.0","notes":"old"}])",
       {"0.6.0",
        {{"0.6.0", "2026-12-01", "six"}, {"0.5.1", std::nullopt, "five-one"}},
        std::nullopt}},
      {"history versions written with a v are dropped",
       R"("notes":"top","history":[{"version":"v0.6.0","notes":"six"}])",
       {"0.6.0", {{"0.6.0", std::nullopt, "top"}}, std::nullopt}},
      {"one element without notes voids the whole history",
       R"("notes":"top","history":[{"version":"0.6.0","notes":"six"},{"version":"0.5.1"}])",
       {"0.6.0", {{"0.6.0", std::nullopt, "top"}}, std::nullopt}},
      {"an array element of the wrong length voids it too",
       R"("notes":"top","history":[["0.6.0","six"]])",
       {"0.6.0", {{"0.6.0", std::nullopt, "top"}}, std::nullopt}},
      {"a history that is no array is ignored",
       R"("notes":"top","history":{"0.6.0":"six"})",
       {"0.6.0", {{"0.6.0", std::nullopt, "top"}}, std::nullopt}},
  };
  for (const Case& c : cases) {
    std::string manifest = R"({"version":"0.6.0","url":"https://d/p","signature":"s")";
    // The comma is added only with members, since JSON allows none before the closing brace.
    if (!c.members.empty())
      manifest += "," + c.members;
    manifest += "}";
    auto release = read(manifest);
    // Both halves are needed: ok() also holds when there is no newer release, and the dereference
    // below would then have no value.
    ASSERT_TRUE(release.ok() && release.value()) << c.name;
    EXPECT_EQ(available_update_from_release(*release.value(), v("0.5.0")), c.expected) << c.name;
  }
}

TEST(UpdateManifestTest, ReadsReleaseNotesInBothForms) {
  using nlohmann::json;
  EXPECT_EQ(release_notes_from_json(json::parse(R"({"version":"1.0.0","notes":"n","x":1})")),
            (ReleaseNotes{"1.0.0", std::nullopt, "n"}));
  // The array form goes by position: version, date or null, notes.
  EXPECT_EQ(release_notes_from_json(json::parse(R"(["1.0.0","2026-01-02","n"])")),
            (ReleaseNotes{"1.0.0", "2026-01-02", "n"}));
  // Refused in turn: no notes, a number as the date in either form, a bare string, and an array of
  // four elements.
  for (const char* bad : {R"({"version":"1.0.0"})", R"({"version":"1.0.0","notes":"n","date":1})",
                          R"(["1.0.0",3,"n"])", R"("1.0.0")", R"(["1.0.0",null,"n","x"])"})
    EXPECT_FALSE(release_notes_from_json(json::parse(bad))) << bad;
}

}  // namespace
}  // namespace qm::core
