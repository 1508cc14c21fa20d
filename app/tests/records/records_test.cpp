/*
 * Settings, item and vault records are written as JSON and compared with the exact text, so member
 * names, their order and the choice between null and omission are all pinned. The settings are
 * also read back, both from their own pretty output and from small inputs that are incomplete or
 * wrong. Most checks go through the compact helper, and the settings tests share one sample record
 * that serves as the value to write and as the defaults to fall back on. Paths that are not valid
 * UTF-8 have to make writing fail.
 */
#include <gtest/gtest.h>

#include "qm/app/records/item_records.h"
#include "qm/app/records/settings_record.h"
#include "qm/app/records/vault_records.h"
#include "qm/core/json/json_equal.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/json/json_parse.h"

namespace qm::app {
namespace {

// Writes a record in the default compact layout, for comparison with a literal.
template <class T>
std::string compact(const T& record) {
  auto text = core::to_json_text(record);
  // EXPECT is used because ASSERT needs a function returning void. On failure the empty string
  // goes back, and the caller's comparison against real JSON fails too.
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : "";
}

// Targets and web apps are not set here. The test for empty containers relies on that, so add such
// entries in the test that needs them.
Settings sample_settings() {
  Settings s;
  s.auto_lock_minutes = 10;
  s.clipboard_clear_secs = 30;
  s.shortcut_panel = "Ctrl+Shift+Space";
  s.shortcut_lock = "Ctrl+Shift+L";
  s.repo_concurrency = 4;
  s.secret_patterns = {".env"};
  s.ssh_mode = SshMode::kFiles;
  s.file_cache_mb = 512;
  return s;
}

TEST(SettingsRecordTest, MembersComeInTheirOrderInBothForms) {
  Settings s = sample_settings();
  // The target b goes in first, yet the expected text lists it second: the output follows the
  // order of keys, not of insertion.
  s.api_key_targets["b"] = ToolTargets{"k1", std::nullopt};
  s.api_key_targets[""] = ToolTargets{std::nullopt, "k2"};
  s.web_apps = {WebAppConfig{"w", "Web", "https://x"}};
  // Members that were not set still appear, as false, 0 or null. None is left out, so adding a
  // member to Settings means extending this text at the right place.
  const std::string expected =
      R"({"auto_lock_minutes":10,"clipboard_clear_secs":30,"biometric_enabled":false,)"
      R"("biometric_pending":false,"biometric_seen":false,"shortcut_panel":"Ctrl+Shift+Space",)"
      R"("shortcut_lock":"Ctrl+Shift+L","autostart_initialized":false,"repo_root":null,)"
      R"("repo_concurrency":4,"repo_fetch_minutes":0,"secret_auto":false,)"
      R"("secret_patterns":[".env"],"api_key_group":null,"api_key_targets":{"":)"
      R"({"claude_code":null,"openai":"k2"},"b":{"claude_code":"k1","openai":null}},)"
      R"("ssh_mode":"files","ssh_agent_persist":false,"ssh_key_group":null,"file_cache_mb":512,)"
      R"("file_strip_metadata":false,"quota_poll_minutes":0,"quota_notify":false,)"
      R"("quota_renew_days":0,"update_auto":false,"update_notified":null,)"
      R"("web_apps":[{"id":"w","name":"Web","url":"https://x"}]})";
  EXPECT_EQ(compact(s), expected);

  // The pretty form holds the same members in the same order, and reads back unchanged.
  auto pretty = core::to_json_text(s, core::JsonLayout::kPretty);
  ASSERT_TRUE(pretty.ok());
  // Pins the two-space indent and the space after the colon, which the parsed comparison further
  // down cannot see.
  EXPECT_TRUE(pretty->starts_with("{\n  \"auto_lock_minutes\": 10,\n"));
  EXPECT_NE(pretty->find("\n  \"api_key_targets\": {\n    \"\": {\n"), std::string::npos);
  // The closing brackets step back from four spaces to two to none, and the text ends at the last
  // brace without a newline.
  EXPECT_TRUE(pretty->ends_with("\n    }\n  ]\n}"));
  auto parsed = core::json_parse(*pretty);
  ASSERT_TRUE(parsed.ok());
  // Both texts are parsed and dumped canonically, so layout drops out and only the content of the
  // pretty and compact forms is compared.
  EXPECT_EQ(core::json_canonical_dump(*parsed),
            core::json_canonical_dump(*core::json_parse(expected)));
  // Blank defaults are passed on purpose. With the sample as defaults, a member that was never
  // read would still compare equal.
  auto back = read_settings(*parsed, Settings{});
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(*back, s);
}

// Empty containers stay closed on one line in the pretty form. Since web_apps is the last member,
// its brackets are followed directly by the closing brace.
TEST(SettingsRecordTest, EmptyTargetsAreAnEmptyObject) {
  auto pretty = core::to_json_text(sample_settings(), core::JsonLayout::kPretty);
  ASSERT_TRUE(pretty.ok());
  EXPECT_NE(pretty->find("\"api_key_targets\": {},"), std::string::npos);
  EXPECT_NE(pretty->find("\"web_apps\": []\n}"), std::string::npos);
}

TEST(SettingsRecordTest, ReadingKeepsDefaultsAndRefusesWrongMembers) {
  const Settings defaults = sample_settings();
  struct Case {
    const char* name;
    const char* json;
    std::string failure;  // empty: reads
  };
  // Absent and null are different things here: {} takes the defaults, but a null for
  // repo_concurrency is refused. A u32 must be written as an integer, so 1.0 fails although it is
  // whole. Settings has 26 members, so an array of 27 is one too long. Its third element is a
  // number where a boolean member stands, yet the failure named is the length.
  const Case kCases[] = {
      {"empty_object_is_defaults", "{}", ""},
      {"unknown_members_skipped", R"({"x":1,"ssh_agent":false})", ""},
      {"null_for_defaulted_member", R"({"repo_concurrency":null})",
       "invalid type: null, expected u32"},
      {"web_app_without_url", R"({"web_apps":[{"id":"a","name":"b"}]})", "missing field `url`"},
      {"targets_not_a_map", R"({"api_key_targets":[]})", "invalid type: sequence, expected a map"},
      {"ssh_mode_unknown", R"({"ssh_mode":"Agent"})",
       "unknown variant `Agent`, expected one of `agent`, `files`, `off`"},
      {"u32_from_float", R"({"file_cache_mb":1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {"too_long_array",
       "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27]",
       "invalid length 27, expected fewer elements in array"},
      {"not_a_record", "\"x\"", "invalid type: string \"x\", expected struct Settings"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto v = core::json_parse(c.json);
    ASSERT_TRUE(v.ok());
    auto r = read_settings(*v, defaults);
    if (c.failure.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      // A row that reads must leave the defaults untouched, which also shows that unknown members
      // have no effect.
      EXPECT_EQ(*r, defaults);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.failure);
    }
  }
  // Null is accepted for update_notified because that member is optional, unlike the u32 above.
  // Members not named keep their default, here the 10 minutes.
  auto partial =
      read_settings(*core::json_parse(R"({"repo_root":"/r","update_notified":null})"), defaults);
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->repo_root, "/r");
  EXPECT_EQ(partial->auto_lock_minutes, 10u);
}

TEST(SettingsRecordTest, PatchMembersAreAllOptional) {
  using core::json_read_as;
  // In a patch, null means the same as leaving the member out, so the result equals an untouched
  // patch. The full Settings record refuses null for this very member type.
  auto none =
      json_read_as<SettingsPatch>(*core::json_parse(R"({"auto_lock_minutes":null,"other":1})"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, SettingsPatch{});
  // The number is 2 to the power of 32, one more than a u32 can hold. It must be refused and not
  // wrap round to 0.
  auto over = json_read_as<SettingsPatch>(*core::json_parse(R"({"auto_lock_minutes":4294967296})"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "invalid value: integer `4294967296`, expected u32");
  // A short array is an error even though every member is optional: the positional form needs all
  // 14 elements.
  auto short_array = json_read_as<SettingsPatch>(*core::json_parse("[1]"));
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error().message(),
            "invalid length 1, expected struct SettingsPatch with 14 elements");
}

TEST(ItemRecordsTest, FileAndNoteMembersAreLeftOutForOtherTypes) {
  // Filled by position. The empty file and note slots vanish from the output, while provider,
  // expires_at and group_id are just as empty but are written as null.
  ItemSummary key{"i1",         ItemType::kApiKey, "K",   "sk-…",
                  std::nullopt, std::nullopt,      {"a"}, std::nullopt,
                  std::nullopt, std::nullopt,      5,     false};
  EXPECT_EQ(compact(key),
            R"({"id":"i1","type":"api_key","title":"K","subtitle":"sk-…","provider":null,)"
            R"("expires_at":null,"tags":["a"],"group_id":null,"updated_at":5,"deleted":false})");

  ItemSummary file = key;
  file.type = ItemType::kFile;
  // The file object lands between group_id and updated_at. Inside it, an unknown width is written
  // as null and not left out.
  file.file = FileSummary{"image/png", 3, "other", false, std::nullopt, 7, true, false};
  EXPECT_EQ(compact(file),
            R"({"id":"i1","type":"file","title":"K","subtitle":"sk-…","provider":null,)"
            R"("expires_at":null,"tags":["a"],"group_id":null,"file":{"mime":"image/png",)"
            R"("size":3,"category":"other","sensitive":false,"width":null,"height":7,)"
            R"("has_thumb":true,"has_preview":false},"updated_at":5,"deleted":false})");

  // Copied from key and not from file, so the file slot is empty again and the last check can show
  // that no file member is written.
  ItemSummary note = key;
  note.type = ItemType::kNote;
  note.note = NoteSummary{"password_list", {NoteAccount{"e", "T", "u", "h"}}};
  // The fragment runs on into updated_at, which fixes the place of the note object as well as its
  // content.
  EXPECT_NE(compact(note).find(R"("note":{"format":"password_list","accounts":[{"id":"e",)"
                               R"("title":"T","username":"u","host":"h"}]},"updated_at")"),
            std::string::npos);
  EXPECT_EQ(compact(note).find("\"file\""), std::string::npos);
}

TEST(ItemRecordsTest, ItemViewWritesTheBodySorted) {
  // The body is given as title, format, tags and comes out as format, tags, title. Only this inner
  // data is sorted; the members of the view itself keep their own order.
  ItemView view{"i",
                ItemType::kNote,
                *core::json_parse(R"({"title":"t","format":"plain","tags":[]})"),
                {"body"},
                9};
  EXPECT_EQ(compact(view),
            R"({"id":"i","type":"note","data":{"format":"plain","tags":[],"title":"t"},)"
            R"("secret_fields":["body"],"updated_at":9})");
}

TEST(VaultRecordsTest, AbsentValuesAreNullAndPathsMustBeText) {
  // Nine values by position, most of them bool, so a swapped pair would compile. The expected text
  // is what ties each value to its name.
  EXPECT_EQ(compact(VaultStatus{true, false, true, false, false, std::nullopt, false, false, true}),
            R"({"initialized":true,"unlocked":false,"secret_key_on_device":true,)"
            R"("biometric_supported":false,"biometric_available":false,"biometric_issue":null,)"
            R"("biometric_enabled":false,"biometric_pending":false,"password_required":true})");
  VaultStatus lockout;
  lockout.biometric_issue = BiometricIssue::kLockout;
  EXPECT_NE(compact(lockout).find(R"("biometric_issue":"lockout")"), std::string::npos);

  // This record holds a SecretString and goes through the secret writer, whose result is read
  // through view() and not as a plain string.
  auto kit = core::to_json_secret_text(RecoveryKit{SecretString("A3-X"), std::nullopt});
  ASSERT_TRUE(kit.ok());
  EXPECT_EQ(kit->view(), R"({"secret_key":"A3-X","recovery_code":null})");

  EXPECT_EQ(compact(ResetPreview{std::nullopt, false, std::nullopt, false}),
            R"({"email":null,"admin":false,"items":null,"pending":false})");

  AppInfo info{"0.1.0",      std::nullopt, false,      "linux", "x86_64", "/home/u/.local/share/q",
               std::nullopt, false,        "https://s"};
  EXPECT_EQ(compact(info),
            R"({"version":"0.1.0","commit":null,"debug":false,"os":"linux","arch":"x86_64",)"
            R"("data_dir":"/home/u/.local/share/q","log_dir":null,"isolated":false,)"
            R"("server":"https://s"})");
  // The byte c3 opens a two-byte UTF-8 sequence and nothing follows it, so the path is not valid
  // text. Writing must report this and not replace the byte.
  info.log_dir = std::filesystem::path("/logs/\xc3");
  auto bad = core::to_json_text(info);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "path contains invalid UTF-8 characters");
  // The byte ff cannot occur in UTF-8 at all. The path sits in a different record here, so the
  // rule is shown not to belong to AppInfo alone.
  auto bad_switch = core::to_json_text(SwitchResult{1, 0, "/b/\xff"});
  EXPECT_FALSE(bad_switch.ok());
}

}  // namespace
}  // namespace qm::app
