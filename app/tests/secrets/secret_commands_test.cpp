// The secret-file commands through the command table over real git working copies: tracking
// with git's ignore and exclude rules, the list and scan records, scope, exclusion, untracking,
// resolution by each choice with the displaced versions in the history, a resolution whose
// folder flush fails, and the diff.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "qm/app/sync/device_info.h"
#include "qm/core/util/base64.h"
#include "qm/testing/folder_flush_fault.h"
#include "secret_test_bed.h"

namespace qm::app::testbed {
namespace {

using json = nlohmann::json;
using qm::test::read_file;
using Kind = SecretStateKind;

json entry(const std::string& path, const std::string& scope = "all", bool exclude = false) {
  return {{"path", path}, {"scope", scope}, {"exclude", exclude}};
}

std::string b64(std::string_view text) {
  return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class SecretCommandsTest : public SecretTest {
 protected:
  SecretCommandsTest() : repo_(working_copy("work")), dir_(dir_of(repo_)) {}
  json track(const json& entries) {
    return call("secret_track", {{"repoId", repo_}, {"entries", entries}});
  }
  json list() { return ok("secret_list", {{"repoId", repo_}}); }
  // Looks the id up by path, because secret_track answers with counts and failures and not with
  // ids. A path that is not tracked gives an empty text.
  std::string id_of(const std::string& path) {
    for (const json& f : list())
      if (f["path"] == path)
        return f["id"];
    return {};
  }
  // git's check-ignore tells its finding by the exit status; the "--" keeps a path that starts
  // with a dash from being read as an option.
  bool git_ignores(const std::string& path) {
    return gitops::testing::git_ok(dir_, {"check-ignore", "-q", "--", path});
  }
  // How many versions the item's history keeps.
  std::int64_t history_rows(const std::string& id) {
    auto n = bed_.state().with_vault([&](core::Vault& v) -> core::DbResult<std::int64_t> {
      QM_TRY_ASSIGN(core::Statement st,
                    v.db().prepare("SELECT COUNT(*) FROM item_history WHERE item_id = ?"));
      QM_TRY(st.bind_all(id));
      QM_TRY(st.step());
      return st.integer(0);
    });
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : -1;
  }

  // Must stay declared before dir_, whose initialiser reads it.
  std::string repo_;
  fs::path dir_;
};

TEST_F(SecretCommandsTest, TrackingFollowsGitsIgnoreRules) {
  disk(dir_ / ".env", "A=1\n");
  disk(dir_ / ".env.local", "L=1\n");
  disk(dir_ / "config/secrets.yml", "s: 1\n");
  disk(dir_ / "plain.key", "k\n");
  disk(dir_ / "README", "changed\n");
  (void)event_names();

  // Eight entries go in together, and a refused one does not stop the rest: three are added and
  // five fail, listed in the order given. The blanks around the config path are trimmed and its
  // backslash becomes a slash. The second .env fails because the first is tracked by then.
  const json result = track(
      json::array({entry(".env"), entry(" config\\secrets.yml ", "all", true), entry("plain.key"),
                   entry("README", "all", true), entry(".env.local", "device"), entry(".env"),
                   entry("missing/.env"), entry("../x")}));
  ASSERT_TRUE(result.contains("ok")) << result.dump();
  EXPECT_EQ(result["ok"]["added"], 3);
  EXPECT_EQ(result["ok"]["failed"],
            (json::array(
                {{{"path", "plain.key"},
                  {"message", "没有被 git 忽略，写入后可能被误提交；请加进 .gitignore 或本机排除"}},
                 {{"path", "README"}, {"message", "已被 git 跟踪，不能作为密档"}},
                 {{"path", ".env"}, {"message", "已经在跟踪"}},
                 {{"path", "missing/.env"}, {"message", "文件不存在"}},
                 {{"path", "../x"}, {"message", "路径不安全：../x"}}})));
  EXPECT_TRUE(git_ignores("config/secrets.yml")) << "the exclude rule made git ignore it";
  EXPECT_FALSE(git_ignores("plain.key"));
  const std::string exclude = read_file(dir_ / ".git" / "info" / "exclude");
  // README asked for an exclude rule too, so its refusal has to come before a rule is written.
  EXPECT_EQ(exclude.find("README"), std::string::npos) << "no rule for a file git tracks";
  const std::vector<std::string> events = event_names();
  EXPECT_EQ(events.front(), "items-changed");
  EXPECT_EQ(events.back(), "secrets-changed");

  const json files = list();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0]["path"], ".env");
  EXPECT_EQ(files[1]["path"], ".env.local");
  EXPECT_EQ(files[2]["path"], "config/secrets.yml");
  EXPECT_EQ(files[1]["scope"], "device");
  // True because of the device scope and this device being the owner. The file shared with all
  // devices has no owner, so it reads false although it was tracked here as well.
  EXPECT_EQ(files[1]["mine"], true);
  EXPECT_EQ(files[1]["owner_name"], device_name());
  EXPECT_EQ(files[0]["mine"], false);
  EXPECT_EQ(files[0]["size"], 4);
  EXPECT_EQ(files[0]["state"], nullptr) << "no pass has looked yet";
  EXPECT_EQ(files[0]["checked_at"], nullptr);
  EXPECT_EQ(local(files[0]["id"], kSecretBase), sha256_hex(std::string_view("A=1\n")));
  EXPECT_EQ(list().dump().find("A=1"), std::string::npos) << "no content in the list";

  EXPECT_EQ(track(json::array())["ok"], (json{{"added", 0}, {"failed", json::array()}}));
  EXPECT_TRUE(event_names().empty());

  const std::string elsewhere = create("git_repo", {{"name", "elsewhere"}, {"url", "file:///x"}});
  EXPECT_EQ(
      call("secret_track", {{"repoId", elsewhere}, {"entries", json::array({entry(".env")})}}),
      err(ErrorCode::kNotCloned, "本机还没有这个仓库"));
}

TEST_F(SecretCommandsTest, ScanMarksTrackedLargeAndUnignoredCandidates) {
  disk(dir_ / ".env", "A=1\n");
  // One file is exactly at the limit and the other one byte over it, so the boundary belongs to
  // the allowed side. Their folders B and a also show the byte order of the list, where capitals
  // come before small letters.
  disk(dir_ / "B/.env", std::string(kSecretFileLimit, 'x'));
  disk(dir_ / "a/.env", std::string(kSecretFileLimit + 1, 'x'));
  disk(dir_ / ".env.local", "L=1\n");
  ASSERT_EQ(track(json::array({entry(".env")}))["ok"]["added"], 1);
  const std::string tracked = id_of(".env");

  const json found = ok("secret_scan", {{"repoId", repo_}});
  std::map<std::string, json> by_path;
  std::vector<std::string> order;
  for (const json& c : found) {
    by_path[c["path"]] = c;
    order.push_back(c["path"]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{".env", ".env.local", "B/.env", "a/.env"}));
  EXPECT_EQ(by_path[".env"]["tracked_id"], tracked);
  EXPECT_EQ(by_path[".env.local"]["suggested_scope"], "device");
  EXPECT_EQ(by_path[".env.local"]["tracked_id"], nullptr);
  EXPECT_EQ(by_path["B/.env"]["too_large"], false);
  EXPECT_EQ(by_path["a/.env"]["too_large"], true);
  EXPECT_EQ(by_path["a/.env"]["ignored"], true);
}

TEST_F(SecretCommandsTest, ScopeExcludeAndUntrack) {
  disk(dir_ / ".env", "A=1\n");
  ASSERT_EQ(track(json::array({entry(".env")}))["ok"]["added"], 1);
  const std::string id = id_of(".env");

  ASSERT_EQ(ok("secret_set_scope", {{"id", id}, {"scope", "device"}}), nullptr);
  json body = item(id).body;
  EXPECT_EQ(body["scope"], "device");
  EXPECT_EQ(body["owner_name"], device_name());
  EXPECT_EQ(list()[0]["mine"], true);
  ASSERT_EQ(ok("secret_set_scope", {{"id", id}, {"scope", "all"}}), nullptr);
  body = item(id).body;
  EXPECT_EQ(body["scope"], "all");
  EXPECT_FALSE(body.contains("owner_install_id"));
  EXPECT_FALSE(body.contains("owner_name"));

  // Already ignored: the exclude file is not touched.
  const fs::path exclude = dir_ / ".git" / "info" / "exclude";
  // The exclude file may not exist; reading that as empty text lets one comparison cover both
  // cases.
  const std::string before = fs::exists(exclude) ? read_file(exclude) : "";
  ASSERT_EQ(ok("secret_exclude", {{"id", id}}), nullptr);
  EXPECT_EQ(fs::exists(exclude) ? read_file(exclude) : "", before);

  // The pass gives the item a state, so that finding none after untracking means something.
  pass();
  ASSERT_TRUE(state_of(id).has_value());
  (void)event_names();
  ASSERT_EQ(ok("secret_untrack", {{"id", id}}), nullptr);
  EXPECT_TRUE(fs::exists(dir_ / ".env")) << "the file stays";
  // Untracking marks the item deleted in the vault and clears what this device kept about it, the
  // base hash and the state, while the file on disk is left alone.
  EXPECT_TRUE(item(id).deleted);
  EXPECT_EQ(local(id, kSecretBase), std::nullopt);
  EXPECT_FALSE(state_of(id).has_value());
  const std::vector<std::string> events = event_names();
  EXPECT_EQ(events.front(), "items-changed");
  EXPECT_EQ(events.back(), "secrets-changed");
  EXPECT_TRUE(list().empty());

  const std::string note = create("note", {{"title", "n"}, {"body", "b"}});
  EXPECT_EQ(call("secret_untrack", {{"id", note}}), err(ErrorCode::kNotFound, "条目不是密档"));
}

TEST_F(SecretCommandsTest, ResolveByEachChoiceKeepsTheDisplacedVersions) {
  struct Case {
    std::string name;
    std::string choice;
    std::optional<std::string> disk;  // none: no file
    bool with_conflict;
    std::string chosen;
    std::int64_t history_added;  // rows the resolution adds to the item's history
  };
  // The counts add up as one row for the change of the record itself plus one for each disk or
  // conflict text that differs from the chosen one. "vault over disk and conflict" gives D, O and
  // the record, so 3; "vault restores a deleted file" changes no record, so 0.
  const std::vector<Case> cases = {
      {"disk over vault", "disk", "D=1\n", false, "D=1\n", 1},
      {"disk equal to vault drops the conflict", "disk", "V=1\n", true, "V=1\n", 2},
      {"vault restores a deleted file", "vault", std::nullopt, false, "V=1\n", 0},
      {"vault over disk and conflict", "vault", "D=1\n", true, "V=1\n", 3},
      {"other over the stored disk", "other", "V=1\n", true, "O=1\n", 2},
      {"other equal to disk counts once", "other", "O=1\n", true, "O=1\n", 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, r0, r1 and so on, so that the file of one case is not
    // taken for that of the next.
    const std::string path = "r" + std::to_string(n++) + "/.env";
    json extra = json::object();
    if (c.with_conflict)
      extra["conflict"] = {{"content", b64("O=1\n")}, {"edited_on", "desk"}, {"at", 3}};
    const std::string id = stored_secret(repo_, path, "V=1\n", extra);
    if (c.disk)
      disk(dir_ / path, *c.disk);
    const std::int64_t rows_before = history_rows(id);

    ASSERT_EQ(ok("secret_resolve", {{"id", id}, {"choice", c.choice}}), nullptr);
    // After a resolution the file, the vault and the base hash must agree on the chosen text. The
    // state is in sync at once, without the test running a pass in between.
    EXPECT_EQ(read_file(dir_ / path), c.chosen);
    EXPECT_EQ(vault_content(id), c.chosen);
    EXPECT_FALSE(item(id).body.contains("conflict"));
    EXPECT_EQ(local(id, kSecretBase), sha256_hex(c.chosen));
    EXPECT_EQ(state_of(id)->state.kind, Kind::kInSync);
    EXPECT_EQ(history_rows(id) - rows_before, c.history_added);
  }
}

TEST_F(SecretCommandsTest, ResolveRefusalsChangeNothing) {
  // Choosing the vault would write a file that git does not ignore. The refusal has to come before
  // the write, as the missing file shows.
  const std::string plain = stored_secret(repo_, "plain.txt", "V=1\n");
  EXPECT_EQ(call("secret_resolve", {{"id", plain}, {"choice", "vault"}}),
            err(ErrorCode::kNotIgnored,
                "没有被 git 忽略，写入后可能被误提交；请加进 .gitignore 或本机排除"));
  EXPECT_FALSE(fs::exists(dir_ / "plain.txt"));

  // The device scope with another owner id makes this item foreign to this device, so even
  // restoring the vault's text is refused and the file on disk keeps its own.
  const std::string theirs =
      stored_secret(repo_, ".env", "V=1\n", {{"scope", "device"}, {"owner_install_id", "other"}});
  disk(dir_ / ".env", "D=1\n");
  EXPECT_EQ(call("secret_resolve", {{"id", theirs}, {"choice", "vault"}}),
            err(ErrorCode::kBadRequest, "这是其他机器的本机密档，先认领到本机或改为多机"));
  EXPECT_EQ(read_file(dir_ / ".env"), "D=1\n");

  // One item serves two refusals: it has no file for the disk choice and no conflict for the other
  // choice.
  const std::string missing = stored_secret(repo_, "gone/.env", "V=1\n");
  EXPECT_EQ(call("secret_resolve", {{"id", missing}, {"choice", "disk"}}),
            err(ErrorCode::kBadRequest, "本机没有这个文件"));
  EXPECT_EQ(call("secret_resolve", {{"id", missing}, {"choice", "other"}}),
            err(ErrorCode::kBadRequest, "没有冲突版本"));

  const std::string big = stored_secret(repo_, "big/.env", "V=1\n");
  // The file on disk is one byte over the limit, which refuses even the vault choice that would
  // replace it.
  disk(dir_ / "big/.env", std::string(kSecretFileLimit + 1, 'x'));
  EXPECT_EQ(call("secret_resolve", {{"id", big}, {"choice", "vault"}}),
            err(ErrorCode::kIo, "文件超过 256 KB"));
  EXPECT_TRUE(call("secret_resolve", {{"id", big}, {"choice", "sideways"}})["err"].is_string())
      << "the argument reader refuses a choice that is not one of the three";
}

// A disk that fails the flush of the file's folder after the rename: the resolution fails with
// the system's error and the vault records nothing of it, so the conflict is still there to
// resolve.
TEST_F(SecretCommandsTest, ResolveFailsWhenTheFolderCannotBeFlushed) {
  for (const int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(std::strerror(error));
    const std::string path = "f" + std::to_string(error) + "/.env";
    const std::string id = stored_secret(
        repo_, path, "V=1\n",
        {{"conflict", {{"content", b64("O=1\n")}, {"edited_on", "desk"}, {"at", 3}}}});
    disk(dir_ / path, "D=1\n");
    const std::int64_t rows_before = history_rows(id);
    const auto local_before = local(id, kSecretBase);

    // Made after the setup, so the writes above are not touched, and destroyed at the end of each
    // round, before the next setup begins.
    const qm::test::FolderFlushFault fault(dir_, error);
    EXPECT_EQ(call("secret_resolve", {{"id", id}, {"choice", "other"}}),
              err(ErrorCode::kIo, std::string("写入失败：") + std::strerror(error)));
    // Shows that the fault was really hit, so the error did not come from an earlier check.
    EXPECT_GT(fault.failed(), 0);
    // The file's own text is not compared, because the rename comes before the failing flush. The
    // vault side must be as before: same content, conflict kept, same base, no new history row.
    EXPECT_EQ(vault_content(id), "V=1\n");
    EXPECT_TRUE(item(id).body.contains("conflict"));
    EXPECT_EQ(local(id, kSecretBase), local_before);
    EXPECT_EQ(history_rows(id), rows_before);
    EXPECT_TRUE(temp_files(dir_).empty());
  }
}

TEST_F(SecretCommandsTest, DiffShowsSidesAndMaskedKeys) {
  const std::string id = stored_secret(
      repo_, ".env", "TOKEN=abcdefghij1234\nSAME=1\n",
      {{"conflict",
        {{"content", b64("TOKEN=zzzzzzzzzz9999\nSAME=1\n")}, {"edited_on", "desk"}, {"at", 5}}}});
  disk(dir_ / ".env", "TOKEN=abcdefghij1234\nSAME=1\nNEW=x\n");
  const json diff = ok("secret_diff", {{"id", id}});
  // The size counts 21 bytes for the TOKEN line with its newline, 7 for SAME and 6 for NEW, 34 in
  // all. The disk side names no editing device and no time, so both are null.
  EXPECT_EQ(diff["disk"],
            (json{{"size", 34}, {"lines", 3}, {"edited_on", nullptr}, {"at", nullptr}}));
  EXPECT_EQ(diff["other"]["edited_on"], "desk");
  EXPECT_EQ(diff["other"]["at"], 5);
  EXPECT_EQ(diff["vault"]["edited_on"], device_name());
  // The long values show their last four characters, the short ones nothing but dots. TOKEN is
  // equal on disk and in the vault, yet the conflict differs, so same is false. NEW is missing
  // from two sides, which also counts as different. Keys that differ come before the one that
  // agrees.
  EXPECT_EQ(diff["keys"], (json::array({{{"key", "NEW"},
                                         {"disk", "••••"},
                                         {"vault", nullptr},
                                         {"other", nullptr},
                                         {"same", false}},
                                        {{"key", "TOKEN"},
                                         {"disk", "••••1234"},
                                         {"vault", "••••1234"},
                                         {"other", "••••9999"},
                                         {"same", false}},
                                        {{"key", "SAME"},
                                         {"disk", "••••"},
                                         {"vault", "••••"},
                                         {"other", "••••"},
                                         {"same", true}}})));
  EXPECT_EQ(diff.dump().find("abcdefghij"), std::string::npos);

  // Without a working copy the disk side is left out.
  const std::string elsewhere = create("git_repo", {{"name", "elsewhere"}, {"url", "file:///x"}});
  const std::string far = stored_secret(elsewhere, ".env", "A=1\n");
  const json far_diff = ok("secret_diff", {{"id", far}});
  EXPECT_EQ(far_diff["disk"], nullptr);
  // A side that is absent as a whole does not count as a difference, unlike a key missing from a
  // side that is there: with the vault as the one side, same is true.
  EXPECT_EQ(far_diff["keys"][0]["same"], true);
}

}  // namespace
}  // namespace qm::app::testbed
