// The item commands through the headless dispatcher, with a real vault file in a temporary data
// folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "qm/core/json/json_parse.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/public_key.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

using nlohmann::json;
using testbed::VaultTestBed;

// Sends item commands as JSON through the test bed and checks the whole answer, the announced
// events, the clipboard and the timers. In the fixture `call` returns the parsed answer with its
// `ok` or `err` wrapper, `ok` unwraps one that must succeed, and `create` builds on `ok` to give a
// new item's id. Reading the event names also empties them, so each check covers what happened
// since the last read, and several tests read them once just to drop the events of their setup.
// Times come from a manual clock, so orders by time are exact.
constexpr std::string_view kKey = "sk-proj-0123456789abcdefWXYZ";

// A test bed with an open, unlocked vault.
class ItemCommandsTest : public ::testing::Test {
 protected:
  ItemCommandsTest() : bed_() {
    // Must come before the clock is set, which needs a vault in the slot.
    bed_.install_prepared(true);
    // Every write one millisecond after the last, so that "newest first" never meets a tie.
    bed_.state().with_vault_slot(
        [this](std::optional<core::Vault>& slot) { slot->set_clock(now_); });
  }

  json call(std::string_view name, const json& payload = json::object()) {
    // The answer is dereferenced unchecked, so the bed has to return valid JSON, for failures too.
    return *core::json_parse(bed_.call(name, payload.dump()));
  }
  // The result of a call that must succeed.
  json ok(std::string_view name, const json& payload) {
    json answer = call(name, payload);
    EXPECT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    // A missing `ok` and a command that answers null both come back as null; only the expectation
    // above tells them apart.
    return answer.value("ok", json());
  }
  std::string create(std::string_view type, const json& data) {
    return ok("create_item", {{"itemType", type}, {"data", data}})["id"].get<std::string>();
  }
  static std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    for (const json& s : list)
      out.push_back(s["id"].get<std::string>());
    return out;
  }
  static json err(ErrorCode code, std::string_view message) {
    // Built with its wrapper, so that one comparison with `call` covers code and message.
    return {{"err", {{"code", cmd_error_code_text(code)}, {"message", message}}}};
  }

  // Every write a millisecond after the one before.
  ManualClock now_{1'700'000'000'001, 1};
  VaultTestBed bed_;
};

// The announcement of one item change, as the windows receive it.
using testbed::kItemsChanged;

TEST_F(ItemCommandsTest, AnItemGoesTheWholeRoadWithItsAnnouncements) {
  const json created = ok(
      "create_item",
      {{"itemType", "api_key"}, {"data", {{"name", "OpenAI"}, {"key", kKey}, {"tags", {"work"}}}}});
  const std::string id = created["id"];
  EXPECT_EQ(created["type"], "api_key");
  EXPECT_EQ(created["title"], "OpenAI");
  // The first 8 characters are the prefix "sk-proj-"; what follows is the part that must not show.
  EXPECT_EQ(created["subtitle"].get<std::string>().find(kKey.substr(8)), std::string::npos)
      << "the list record shows the key masked";
  EXPECT_EQ(created["provider"], "openai") << "detected by the built-in provider table";
  // The prefix and the last four characters stay readable, and four dots stand for the 16 between
  // them, whatever their number.
  EXPECT_EQ(created["subtitle"], "sk-proj-••••WXYZ");
  EXPECT_EQ(bed_.event_names(), kItemsChanged);
  EXPECT_EQ(bed_.signals().take().front(), "tray_refresh");

  // The query is trimmed, split at spaces and matched in any case: "WORK" finds the tag, "open"
  // the title.
  EXPECT_EQ(ids(ok("search_items", {{"query", "  WORK  open"}})), std::vector{id});
  // "0123" is how the key goes on after its prefix, so a search over secrets would have found the
  // item.
  EXPECT_TRUE(ok("search_items", {{"query", "0123"}}).empty()) << "secrets are never searched";
  EXPECT_TRUE(bed_.event_names().empty());

  // Both `key` and `provider` are left out here, and the checks below show what becomes of each.
  const json updated =
      ok("update_item", {{"id", id}, {"data", {{"name", "OpenAI main"}, {"tags", {"work"}}}}});
  EXPECT_EQ(updated["title"], "OpenAI main");
  // Strictly greater holds because the manual clock moves on with each write.
  EXPECT_GT(updated["updated_at"].get<std::int64_t>(), created["updated_at"].get<std::int64_t>());
  EXPECT_EQ(bed_.event_names(), kItemsChanged);

  const json view = ok("get_item", {{"id", id}});
  EXPECT_EQ(view["data"],
            (json{{"name", "OpenAI main"}, {"provider", "openai"}, {"tags", {"work"}}}))
      << "the update's body had no provider: detected again";
  // The view gives a secret member by name only; its value takes a `reveal_field` call.
  EXPECT_EQ(view["secret_fields"], json({"key"}));
  EXPECT_EQ(ok("reveal_field", {{"id", id}, {"field", "key"}}), kKey)
      << "the key left out of the update was kept";
  // Members that are not secret can be revealed as well.
  EXPECT_EQ(ok("reveal_field", {{"id", id}, {"field", "name"}}), "OpenAI main");
  EXPECT_TRUE(bed_.event_names().empty());

  // The answer is null: the text reaches the clipboard without passing through the reply.
  EXPECT_EQ(ok("copy_field", {{"id", id}, {"field", "key"}}), nullptr);
  EXPECT_EQ(bed_.backend().clipboard().text(), std::string(kKey));
  EXPECT_EQ(bed_.backend().clipboard().content(), platform::ClipboardContent::kSecret);
  // The timers run on the bed's own time, so nothing waits: at 29 s the text is still there, and
  // one second more clears it.
  bed_.timers().advance(std::chrono::seconds(29));
  EXPECT_TRUE(bed_.backend().clipboard().text().has_value());
  bed_.timers().advance(std::chrono::seconds(1));
  EXPECT_FALSE(bed_.backend().clipboard().text().has_value()) << "cleared after 30 s";
  EXPECT_TRUE(bed_.event_names().empty());

  EXPECT_EQ(ok("delete_item", {{"id", id}}), nullptr);
  EXPECT_EQ(bed_.event_names(), kItemsChanged);
  // An empty payload lists items of all types but groups, as a null `itemType` does.
  EXPECT_TRUE(ok("list_items", json::object()).empty());
  const json trash = ok("list_trash", json::object());
  ASSERT_EQ(ids(trash), std::vector{id});
  EXPECT_EQ(trash[0]["deleted"], true);
  EXPECT_EQ(ok("reveal_field", {{"id", id}, {"field", "key"}}), kKey) << "trash reads as usual";

  EXPECT_EQ(ok("restore_item", {{"id", id}}), nullptr);
  EXPECT_EQ(bed_.event_names(), kItemsChanged);
  EXPECT_EQ(ids(ok("list_items", {{"itemType", "api_key"}})), std::vector{id});
  EXPECT_TRUE(ok("list_trash", json::object()).empty());

  // The item was restored just before, so purging does not need it to be in the trash.
  EXPECT_EQ(ok("purge_item", {{"id", id}}), nullptr);
  EXPECT_EQ(bed_.event_names(), kItemsChanged);
  EXPECT_TRUE(ok("list_items", {{"itemType", nullptr}}).empty());
  EXPECT_TRUE(ok("list_trash", json::object()).empty());
  // Unlike an item in the trash, which could still be read above, a purged one is gone.
  EXPECT_EQ(call("get_item", json{{"id", id}}), err(ErrorCode::kNotFound, "条目不存在"));

  // Delete and restore answer `not_found` for a missing id; purge alone treats it as done.
  EXPECT_EQ(ok("purge_item", {{"id", id}}), nullptr) << "purging a missing id succeeds";
  EXPECT_EQ(bed_.event_names(), kItemsChanged) << "and still announces";
}

TEST_F(ItemCommandsTest, SecretsLeftOutOfAnUpdateKeepTheirStoredValue) {
  struct Case {
    const char* why;
    json key_member;  // absent when discarded
    // Tells a member left out from one sent as null, which `key_member` alone cannot, being null
    // in both cases.
    bool send;
    json revealed;
  };
  const Case kCases[] = {
      {"left out: kept", nullptr, false, {{"ok", kKey}}},
      {"sent as null: removed", nullptr, true, err(ErrorCode::kNotFound, "条目不存在")},
      {"sent empty: stored empty", "", true, {{"ok", ""}}},
      {"sent anew: replaced", "sk-new-key-0000000000", true, {{"ok", "sk-new-key-0000000000"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A new item for each case, so that no case sees the key another one left.
    const std::string id = create("api_key", {{"name", "k"}, {"key", kKey}});
    json data = {{"name", "k2"}};
    if (c.send)
      data["key"] = c.key_member;
    ok("update_item", {{"id", id}, {"data", data}});
    EXPECT_EQ(call("reveal_field", json{{"id", id}, {"field", "key"}}), c.revealed);
  }

  // `passwords` is an object, unlike the other secrets here, which are plain text.
  const std::string note = create(
      "note", {{"title", "n"}, {"body", "text"}, {"passwords", {{"e1", "pw"}}}, {"tags", {"t"}}});
  // Leaves out `passwords` and `tags` and nulls `body`: the secret one left out stays, the plain
  // one goes, and the null removes.
  ok("update_item", {{"id", note}, {"data", {{"title", "n"}, {"body", nullptr}}}});
  const json view = ok("get_item", {{"id", note}});
  EXPECT_EQ(view["data"], (json{{"title", "n"}})) << "tags left out are gone";
  EXPECT_EQ(view["secret_fields"], json({"passwords"})) << "the body was cleared by null";
  EXPECT_EQ(call("reveal_field", json{{"id", note}, {"field", "passwords"}}),
            err(ErrorCode::kNotFound, "条目不存在"))
      << "an object member is no field text";
}

TEST_F(ItemCommandsTest, FailuresAnswerWithTheirCodeAndSentence) {
  const std::string id = create("git_repo", {{"name", "r"}, {"url", "git@host:r.git"}});
  // Drops the announcement of the create, so that the check at the end sees the failing commands
  // alone.
  bed_.event_names();
  struct Case {
    const char* why;
    const char* command;
    json args;
    json answer;
  };
  // Some cases fix the order of the checks: an array sent for an existing id fails as no object,
  // but for a missing id as not found. A `url` left out of an update counts as empty, since only
  // secrets are kept. The last case fails while the arguments are read, so its `err` is a plain
  // string without a code.
  const std::vector<Case> cases = {
      {"type in the wrong case",
       "list_items",
       {{"itemType", "Group"}},
       err(ErrorCode::kBadRequest, "未知类型 Group")},
      {"create with an unknown type",
       "create_item",
       {{"itemType", "API_KEY"}, {"data", {{"name", "k"}}}},
       err(ErrorCode::kBadRequest, "未知类型 API_KEY")},
      {"create without name",
       "create_item",
       {{"itemType", "api_key"}, {"data", {{"key", "x"}}}},
       err(ErrorCode::kBadRequest, "名称不能为空")},
      {"repository without url",
       "create_item",
       {{"itemType", "git_repo"}, {"data", {{"name", "r"}, {"url", " "}}}},
       err(ErrorCode::kBadRequest, "远程地址不能为空")},
      {"group of an unknown kind",
       "create_item",
       {{"itemType", "group"}, {"data", {{"name", "g"}, {"kind", "note"}}}},
       err(ErrorCode::kBadRequest, "分组类别无效")},
      {"ssh key: the name is checked first on create",
       "create_item",
       {{"itemType", "ssh_key"}, {"data", {{"name", " "}, {"private_key", ""}}}},
       err(ErrorCode::kBadRequest, "名称不能为空")},
      {"update with an array",
       "update_item",
       {{"id", id}, {"data", json::array()}},
       err(ErrorCode::kBadRequest, "data 必须是对象")},
      {"update of a missing id comes before the object check",
       "update_item",
       {{"id", "nope"}, {"data", json::array()}},
       err(ErrorCode::kNotFound, "条目不存在")},
      {"update that empties the url",
       "update_item",
       {{"id", id}, {"data", {{"name", "r"}}}},
       err(ErrorCode::kBadRequest, "远程地址不能为空")},
      {"get a missing id", "get_item", {{"id", "nope"}}, err(ErrorCode::kNotFound, "条目不存在")},
      {"delete a missing id",
       "delete_item",
       {{"id", "nope"}},
       err(ErrorCode::kNotFound, "条目不存在")},
      {"restore a missing id",
       "restore_item",
       {{"id", "nope"}},
       err(ErrorCode::kNotFound, "条目不存在")},
      {"reveal a missing member",
       "reveal_field",
       {{"id", id}, {"field", "token"}},
       err(ErrorCode::kNotFound, "条目不存在")},
      {"copy a missing member",
       "copy_field",
       {{"id", id}, {"field", "token"}},
       err(ErrorCode::kNotFound, "条目不存在")},
      {"update without data fails in the reader",
       "update_item",
       {{"id", id}},
       {{"err",
         "invalid args `data` for command `update_item`: command update_item missing "
         "required key data"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(call(c.command, c.args), c.answer);
  }
  EXPECT_TRUE(bed_.event_names().empty()) << "a failed command announces nothing";
  // None of the refused updates above reached the stored body.
  EXPECT_EQ(ok("get_item", {{"id", id}})["data"]["url"], "git@host:r.git");
}

TEST_F(ItemCommandsTest, ALockedVaultRefusesAfterTheBodyChecks) {
  const std::string id = create("api_key", {{"name", "k"}, {"key", kKey}});
  ok("lock", json::object());
  // Drops the events of the create and the lock.
  bed_.event_names();
  const json locked = err(ErrorCode::kLocked, "保险库已锁定");
  struct Case {
    const char* command;
    json args;
    json answer;
  };
  // A create checks its body before it needs the vault, so an empty name is told even when locked.
  // An update needs the stored item first, so the array is not noticed and the answer is `locked`.
  const std::vector<Case> cases = {
      {"list_items", json::object(), locked},
      {"list_trash", json::object(), locked},
      {"search_items", {{"query", "k"}}, locked},
      {"get_item", {{"id", id}}, locked},
      {"reveal_field", {{"id", id}, {"field", "key"}}, locked},
      {"copy_field", {{"id", id}, {"field", "key"}}, locked},
      {"create_item", {{"itemType", "api_key"}, {"data", {{"name", "k"}}}}, locked},
      {"create_item",
       {{"itemType", "api_key"}, {"data", {{"name", ""}}}},
       err(ErrorCode::kBadRequest, "名称不能为空")},
      {"update_item", {{"id", id}, {"data", json::array()}}, locked},
      {"delete_item", {{"id", id}}, locked},
      {"restore_item", {{"id", id}}, locked},
      {"purge_item", {{"id", id}}, locked},
  };
  for (const Case& c : cases) {
    // The arguments are part of the trace because `create_item` stands in the list twice.
    SCOPED_TRACE(c.command + c.args.dump());
    EXPECT_EQ(call(c.command, c.args), c.answer);
  }
  EXPECT_TRUE(bed_.event_names().empty());
}

TEST(ItemCommandsWithoutVaultTest, EveryCommandAnswersNotInitialized) {
  // No vault is installed here, unlike in the fixture.
  VaultTestBed bed;
  const std::string expected =
      R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})";
  // Compared as raw text, which fixes the order of the members as well.
  EXPECT_EQ(bed.call("list_items"), expected);
  EXPECT_EQ(bed.call("get_item", R"({"id":"x"})"), expected);
  // The body is valid, so that the answer comes from the vault and not from the body check.
  EXPECT_EQ(bed.call("create_item", R"({"itemType":"note","data":{"title":"t"}})"), expected);
  EXPECT_EQ(bed.call("purge_item", R"({"id":"x"})"), expected);
  EXPECT_TRUE(bed.event_names().empty());
}

TEST_F(ItemCommandsTest, ListsAndSearchFollowTheirOrderAndTypes) {
  const std::string group = create("group", {{"name", "g"}, {"kind", "repo"}});
  const std::string older = create("note", {{"title", "Alpha notes"}});
  const std::string newer = create("api_key", {{"name", "beta"}, {"tags", {"alphabet"}}});
  // The group is the oldest of the three and is missing from the list, though no type was asked
  // for.
  EXPECT_EQ(ids(ok("list_items", {{"itemType", nullptr}})), (std::vector{newer, older}))
      << "groups only where their type is named";
  EXPECT_EQ(ids(ok("list_items", {{"itemType", "group"}})), std::vector{group});
  // The API key is newer but matches only by its tag "alphabet", so rank goes before time.
  EXPECT_EQ(ids(ok("search_items", {{"query", "alpha"}})), (std::vector{older, newer}))
      << "a title that begins with the term comes first";
  EXPECT_EQ(ok("search_items", {{"query", "  "}}), ok("list_items", json::object()));
  ok("delete_item", {{"id", group}});
  // The trash shows a group without its type being named, unlike the list of live items.
  EXPECT_EQ(ids(ok("list_trash", json::object())), std::vector{group});
  // This note was never deleted: restoring a live item succeeds too, and moves it ahead of the
  // newer one.
  ok("restore_item", {{"id", older}});
  EXPECT_EQ(ids(ok("list_items", json::object())).front(), older) << "restoring renews the time";
}

TEST_F(ItemCommandsTest, ACopyThatFailsAnswersTheClipboardError) {
  const std::string id = create("api_key", {{"name", "k"}, {"key", kKey}});
  // From here each write to the clipboard fails, and the given text must follow our sentence in
  // the answer.
  bed_.backend().clipboard().fail_writes_with("no display");
  EXPECT_EQ(call("copy_field", json{{"id", id}, {"field", "key"}}),
            err(ErrorCode::kClipboard, "写入剪贴板失败：no display"));
  EXPECT_EQ(bed_.timers().pending(), 0u) << "no clearing scheduled";
}

TEST_F(ItemCommandsTest, SshKeyBodiesAreCompletedFromTheKey) {
  auto key = ssh::generate_ed25519("dev@box");
  ASSERT_TRUE(key.ok());
  // Copied into a string of its own, since the view points into a temporary that ends with this
  // statement.
  const std::string text(ssh::private_key_to_openssh(*key)->view());
  const std::string id = create("ssh_key", {{"name", "dev"}, {"private_key", text}});
  json view = ok("get_item", {{"id", id}});
  // The body sent held only name and key; the fingerprint and the agent flag were filled in.
  EXPECT_EQ(view["data"]["fingerprint"], ssh::key_info(key->public_key()).fingerprint);
  EXPECT_EQ(view["data"]["agent_enabled"], true);
  EXPECT_EQ(view["secret_fields"], json({"private_key"}));

  ok("update_item", {{"id", id}, {"data", {{"name", "dev"}, {"agent_enabled", false}}}});
  // Leaves out both the flag and the key. The flag starts as true, so false here can only come
  // from the stored body.
  ok("update_item", {{"id", id}, {"data", {{"name", "dev2"}}}});
  view = ok("get_item", {{"id", id}});
  EXPECT_EQ(view["data"]["agent_enabled"], false) << "the stored flag is kept";
  EXPECT_EQ(view["data"]["name"], "dev2");

  // The same body on create is refused for its name, as the failure cases above show.
  EXPECT_EQ(call("update_item", json{{"id", id}, {"data", {{"name", " "}, {"private_key", ""}}}}),
            err(ErrorCode::kBadRequest, "私钥不能为空"))
      << "on update the key check comes before the name check";
}

TEST_F(ItemCommandsTest, ElevenUpdatesKeepTheTenNewestVersions) {
  const std::string id = create("note", {{"title", "v0"}});
  // One update more than the history holds, so that the limit has to act; the count alone is
  // checked, not which versions stay.
  for (int i = 1; i <= 11; ++i)
    ok("update_item", {{"id", id}, {"data", {{"title", "v" + std::to_string(i)}}}});
  // The history is read straight from its table, in a lambda whose named return type takes both
  // the errors and the number.
  const auto count =
      bed_.state().with_vault([&](core::Vault& vault) -> core::DbResult<std::int64_t> {
        QM_TRY_ASSIGN(core::Statement stmt,
                      vault.db().prepare("SELECT COUNT(*) FROM item_history WHERE item_id = ?1"));
        QM_TRY(stmt.bind(1, id));
        QM_TRY_ASSIGN(const bool row, stmt.step());
        // COUNT(*) gives a row even when nothing matches, so having none is an error and not a
        // zero.
        if (!row)
          return core::VaultError::database("no count");
        // Columns count from 0, while the parameter bound above counts from 1.
        return stmt.integer(0);
      });
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 10);
}

}  // namespace
}  // namespace qm::app
