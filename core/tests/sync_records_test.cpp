// The account-server records: request bodies byte for byte, and the strict answer readers.
#include <gtest/gtest.h>

#include "qm/core/json/json_fields.h"
#include "qm/core/sync/admin_records.h"
#include "qm/core/sync/auth_records.h"
#include "qm/core/sync/item_records.h"

namespace qm::core::sync {
namespace {

// A key of 32 equal bytes, so the expected base64 can be written down as a constant.
Key32 key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> bytes;
  bytes.fill(fill);
  return Key32(bytes);
}

constexpr const char* kKeyB64 = "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=";  // 32 bytes of 1

// Whole bodies are compared as text, so a change in member order, spacing or the writing of an
// unset member fails here even when the JSON would mean the same. The members left unset in the
// requests, such as invite_code and wrapped_by_recovery, must appear as null rather than be
// dropped.
TEST(SyncRecords, RequestBodiesInMemberOrderWithNulls) {
  RegisterRequest reg;
  reg.account_id = "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  reg.email = "a@b.c";
  reg.auth_key = key_of(1);
  // The last two numbers differ on purpose of the check: 2 is written as "t" and 1 as "p", and "p"
  // comes first in the text although it is last here. Equal numbers would let a swap pass.
  reg.kdf_params = KdfParams{KdfAlg::kArgon2id, 65536, 2, 1};
  reg.salt = {1, 2};
  // Short byte strings cover the padding of base64: one byte gives two characters and "==" (3
  // becomes "Aw=="), two bytes give three and "=" (1, 2 become "AQI=").
  reg.wrapped_vault_key = {3};
  reg.key_check = {4};
  reg.device = {"pc", "linux"};
  EXPECT_EQ(
      to_json_secret_text(reg).value().view(),
      std::string(R"({"invite_code":null,"account_id":"0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b",)") +
          R"("email":"a@b.c","auth_key":")" + kKeyB64 +
          R"(","kdf_params":{"alg":"argon2id","m_kib":65536,"p":1,"t":2},"salt":"AQI=",)"
          R"("wrapped_vault_key":"Aw==","wrapped_by_recovery":null,"key_check":"BA==",)"
          R"("device":{"name":"pc","platform":"linux"}})");

  ChangePasswordRequest change{std::nullopt, key_of(1), {9}};
  EXPECT_EQ(to_json_secret_text(change).value().view(),
            std::string(R"({"old_auth_key":null,"new_auth_key":")") + kKeyB64 +
                R"(","wrapped_vault_key":"CQ=="})");

  LoginRequest login{"a@b.c", key_of(1), {"pc", "linux"}};
  EXPECT_EQ(to_json_secret_text(login).value().view(),
            std::string(R"({"email":"a@b.c","auth_key":")") + kKeyB64 +
                R"(","device":{"name":"pc","platform":"linux"}})");

  // The item's revision, 42, goes out under the name base_revision and ahead of type_enc, so the
  // pushed form differs from the item form that the pull answers use. The negative time shows that
  // updated_at is written as a signed number.
  const SyncItem items[] = {{"i1", "dGFn", {1, 2, 3}, 42, -5, true}};
  EXPECT_EQ(to_json_text(PushRequest{items}).value(),
            R"({"items":[{"id":"i1","base_revision":42,"type_enc":"dGFn","ciphertext":"AQID",)"
            R"("updated_at":-5,"deleted":true}]})");
  EXPECT_EQ(to_json_text(UpdateUserRequest{true, std::nullopt}).value(),
            R"({"disabled":true,"quota_bytes":null})");
  EXPECT_EQ(to_json_text(UpdateUserRequest{}).value(), R"({"disabled":null,"quota_bytes":null})");
  EXPECT_EQ(to_json_text(CreateInviteRequest{}).value(), R"({"note":null})");
  EXPECT_EQ(to_json_text(BlobReserveRequest{7}).value(), R"({"bytes":7})");
}

// The valid answer that the cases below alter one spot at a time. It leaves out
// wrapped_by_recovery, which makes the unaltered text the check that this member may be absent.
const std::string kBundle =
    R"({"account_id":"acc","email":"a@b.c","kdf_params":{"alg":"argon2id"},"salt":"AQI=",)"
    R"("wrapped_vault_key":"Aw==","key_check":"BA==","role":"admin"})";

TEST(SyncRecords, AccountBundleReading) {
  auto ok = read_account_bundle(kBundle);
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(ok->role, "admin");
  EXPECT_FALSE(ok->wrapped_by_recovery);
  EXPECT_EQ(ok->salt, (std::vector<std::uint8_t>{1, 2}));

  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // Replaces the first match only. The text to replace must occur in kBundle: otherwise find gives
  // npos and replace throws std::out_of_range, so a mistyped case fails instead of quietly testing
  // the unaltered bundle.
  auto with = [](std::string_view from, std::string_view to) {
    std::string s = kBundle;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Unknown members are skipped, but a known one given twice is refused. A kdf_params of null
  // passes, as does the one with "alg" alone, so a successful reading says nothing about usable
  // parameters. "AQJ=" carries the same two bytes as "AQI=" and differs only in the two spare bits
  // of its last character, which must be zero. The line break in the salt is a JSON escape, since
  // the raw string keeps the backslash, whereas the one in the trailing blanks is a real newline.
  const Case cases[] = {
      {"recovery wrap null", with(R"("role")", R"("wrapped_by_recovery":null,"role")"), true},
      {"extra nested member", with(R"("role")", R"("x":{"a":[1,{"b":2}]},"role")"), true},
      {"kdf_params null is a value", with(R"({"alg":"argon2id"})", "null"), true},
      {"role in capitals", with(R"("admin")", R"("Admin")"), false},
      {"role owner", with(R"("admin")", R"("owner")"), false},
      {"role null", with(R"("admin")", "null"), false},
      {"role missing", with(R"(,"role":"admin")", ""), false},
      {"salt without padding", with(R"("AQI=")", R"("AQI")"), false},
      {"salt with a line break", with(R"("AQI=")", R"("AQ\nI=")"), false},
      {"salt with non-zero tail bits", with(R"("AQI=")", R"("AQJ=")"), false},
      {"email twice", with(R"("email":"a@b.c")", R"("email":"a@b.c","email":"a@b.c")"), false},
      {"trailing text", kBundle + " x", false},
      {"trailing blanks", kBundle + " \n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_account_bundle(c.body).ok(), c.ok);
  }
  // The comma is cut out together with the member, which keeps the JSON well formed, so the error
  // is about the missing field and not about the syntax.
  EXPECT_EQ(read_account_bundle(with(R"("salt":"AQI=",)", "")).error().message(),
            "missing field `salt`");
  EXPECT_EQ(read_account_bundle("null").error().message(),
            "invalid type: null, expected struct AccountBundle");
  EXPECT_EQ(read_session_response(R"({"device_id":"d"})").error().message(),
            "missing field `token`");
}

TEST(SyncRecords, PushAndPullReading) {
  // One complete item, used as the server's side of a conflict in the push cases and as the page's
  // single entry in the pull cases.
  const std::string item =
      R"({"id":"i","type_enc":"t","ciphertext":"AQID","revision":5,"updated_at":1,"deleted":false})";
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // The status decides what else a result needs, and it may come after the members it governs, so
  // the reader can't rely on their order. With "ok" a server member is ignored even when it is no
  // item, here the number 1; with "conflict" it must be a complete item, and the result needs no
  // revision.
  const Case push_cases[] = {
      {"status last", R"({"results":[{"id":"i","revision":3,"status":"ok"}],"current_revision":3})",
       true},
      {"ok with extra server member",
       R"({"results":[{"status":"ok","id":"i","revision":3,"server":1}],"current_revision":3})",
       true},
      {"conflict",
       R"({"results":[{"status":"conflict","id":"i","server":)" + item +
           R"(}],"current_revision":3})",
       true},
      {"status in capitals",
       R"({"results":[{"status":"OK","id":"i","revision":3}],"current_revision":3})", false},
      {"no status", R"({"results":[{"id":"i","revision":3}],"current_revision":3})", false},
      {"status twice",
       R"({"results":[{"status":"ok","status":"ok","id":"i","revision":3}],"current_revision":3})",
       false},
      {"conflict without deleted",
       R"({"results":[{"status":"conflict","id":"i","server":{"id":"i","type_enc":"t","ciphertext":"AQID","revision":5,"updated_at":1}}],"current_revision":3})",
       false},
      {"empty results", R"({"results":[],"current_revision":3})", true},
      {"result is null", R"({"results":[null],"current_revision":3})", false},
  };
  for (const auto& c : push_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_push_response(c.body).ok(), c.ok);
  }
  // Alters the item and wraps it in a page. Two empty arguments leave the item as it is, because
  // an empty text is found at position 0 and nothing is replaced there.
  auto with_item = [&](std::string_view from, std::string_view to) {
    std::string s = item;
    s.replace(s.find(from), from.size(), to);
    return R"({"items":[)" + s + R"(],"current_revision":9,"has_more":false})";
  };
  // Revisions are signed 64-bit integers in integer notation: -1 passes, while 5.0, "5" and
  // 9223372036854775808, one past the maximum, don't. An empty page with has_more set is accepted
  // as well, so a caller can't take has_more as a sign that the page held items.
  const Case pull_cases[] = {
      {"plain page", with_item("", ""), true},
      {"revision -1", with_item(R"("revision":5)", R"("revision":-1)"), true},
      {"revision 5.0", with_item(R"("revision":5)", R"("revision":5.0)"), false},
      {"revision as string", with_item(R"("revision":5)", R"("revision":"5")"), false},
      {"revision over i64", with_item(R"("revision":5)", R"("revision":9223372036854775808)"),
       false},
      {"deleted as 0", with_item(R"("deleted":false)", R"("deleted":0)"), false},
      {"deleted null", with_item(R"("deleted":false)", R"("deleted":null)"), false},
      {"id twice", with_item(R"("id":"i")", R"("id":"i","id":"i")"), false},
      {"bad base64", with_item(R"("AQID")", R"("AQI*")"), false},
      {"without has_more", R"({"items":[],"current_revision":9})", false},
      {"items null", R"({"items":null,"current_revision":9,"has_more":false})", false},
      {"empty last page", R"({"items":[],"current_revision":9,"has_more":false})", true},
      {"empty page promising more", R"({"items":[],"current_revision":9,"has_more":true})", true},
  };
  for (const auto& c : pull_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_pull_response(c.body).ok(), c.ok);
  }
  auto page = read_pull_response(with_item("", ""));
  // Stops the test before the page is dereferenced, which needs a successful reading.
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->items.at(0).ciphertext, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(SyncRecords, DeviceAndAdministrationReading) {
  struct Case {
    const char* name;
    bool ok;
    // What the reader answered; `ok` is what it should answer. Each row calls its own reader while
    // the table is built, since the cases span several record types, so the loop below only
    // compares.
    bool read;
  };
  // Optional members differ by record: an invite may lack its note or hold null there, while a
  // device must have a last_seen that isn't null. Number ranges differ within one record too:
  // disk_free_bytes is unsigned and takes 18446744073709551615 but not -1, whereas accounts ends
  // at the signed 64-bit maximum.
  const Case cases[] = {
      {"device without last_seen", false,
       read_device_list(R"([{"id":"d","name":"n","platform":"p","created_at":1,"current":true}])")
           .ok()},
      {"device last_seen null", false,
       read_device_list(
           R"([{"id":"d","name":"n","platform":"p","created_at":1,"last_seen":null,"current":true}])")
           .ok()},
      {"empty device list", true, read_device_list("[]").ok()},
      {"device list as object", false, read_device_list("{}").ok()},
      {"invite with optionals absent", true,
       read_invite(R"({"id":"i","created_at":1,"expires_at":2})").ok()},
      {"invite with optionals null", true,
       read_invite(
           R"({"code":null,"id":"i","note":null,"created_at":1,"expires_at":2,"used_by_email":null,"used_at":null})")
           .ok()},
      {"invite without expires_at", false, read_invite_list(R"([{"id":"i","created_at":1}])").ok()},
      {"created_at 5.0", false, read_invite(R"({"id":"i","created_at":5.0,"expires_at":2})").ok()},
      {"user role other", false,
       read_admin_user_list(
           R"([{"id":"u","email":"e","role":"root","created_at":1,"disabled":false,"device_count":1,"item_count":1,"used_bytes":0}])")
           .ok()},
      {"user without quota", true,
       read_admin_user_list(
           R"([{"id":"u","email":"e","role":"member","created_at":1,"disabled":false,"device_count":1,"item_count":1,"used_bytes":0}])")
           .ok()},
      {"free bytes -1", false,
       read_server_stats(
           R"({"accounts":1,"items":1,"disk_total_bytes":1,"disk_free_bytes":-1,"version":"v"})")
           .ok()},
      {"free bytes u64 max", true,
       read_server_stats(
           R"({"accounts":1,"items":1,"disk_total_bytes":1,"disk_free_bytes":18446744073709551615,"version":"v"})")
           .ok()},
      {"accounts over i64", false,
       read_server_stats(
           R"({"accounts":9223372036854775808,"items":1,"disk_total_bytes":1,"disk_free_bytes":1,"version":"v"})")
           .ok()},
      {"missing blobs empty", true, read_missing_blobs(R"({"missing":[]})").ok()},
      {"missing blobs absent", false, read_missing_blobs(R"({})").ok()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read, c.ok);
  }
}

}  // namespace
}  // namespace qm::core::sync
