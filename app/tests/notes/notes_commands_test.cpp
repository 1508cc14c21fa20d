// The note commands through the headless invoke entry, on a real vault file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/app/table/program_commands.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/recording_spawner.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

using json = nlohmann::json;

// Runs the note commands on a prepared vault and compares their JSON answers, the events they
// announce and the note body they leave. The fixture creates one password-list note and keeps ids
// under short names in values_; payloads and expected answers are templates that fill() completes
// when a call is made, so an entry must be saved before a template can name it. Reading the event
// names also empties them, so tests drop the events of their setup before the calls they check.
// Rows of a Step table run in order on the same vault and build on each other. Bodies needed in a
// particular state are written straight to the store.
constexpr const char* kNotList =
    R"({"err":{"code":"bad_request","message":"这条笔记不是密码清单"}})";
// Expected when the note is a password list but holds no entry with the given id.
constexpr const char* kEntryGone =
    R"({"err":{"code":"not_found","message":"账号不存在，可能已在其他设备上删除"}})";
// Differs from kEntryGone: the entry exists, but no password is stored under its id.
constexpr const char* kNoPassword =
    R"({"err":{"code":"not_found","message":"这个账号还没有密码"}})";
// Expected for a history index past the end, and also when a restore names an entry that is gone
// although its history remains.
constexpr const char* kOldGone = R"({"err":{"code":"not_found","message":"这个旧密码已经不在了"}})";
constexpr const char* kNull = R"({"ok":null})";
// What a stored change announces: the change itself, then the agent's refresh.

std::string ok(const json& value) {
  // The double braces build an object with one member. The text is compared byte for byte with the
  // answers, so a value must serialize exactly as the command writes it.
  return json{{"ok", value}}.dump();
}

// Replaces every "{name}" of the template by its value.
std::string fill(std::string text, const std::map<std::string, std::string>& values) {
  // Braces that enclose no known name stay as they are, which is what lets JSON text serve as a
  // template. With note = "n1", {"id":"{note}"} becomes {"id":"n1"}.
  for (const auto& [name, value] : values) {
    const std::string mark = "{" + name + "}";
    // The search resumes where the value was inserted, not behind it, so a value must not contain
    // its own mark or the loop would not end. The ids stored here hold no braces.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), value);
  }
  return text;
}

// Each test gets a fresh bed, clock and empty "Accounts" list. values_ starts with "note" alone,
// and helpers that fail report through EXPECT and return a placeholder, so the test body carries
// on after them.
class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Puts the recording spawner behind the commands, so the link tests can read the argv that
    // would have been started and can make the start fail.
    bed_.backend().states().manage<platform::Spawner>(spawner_);
    bed_.install_prepared(true);
    // The manual clock must be in place before anything is stored: the tests compare stored times
    // with clock_.wall_ms() exactly.
    ASSERT_TRUE(bed_.state()
                    .with_vault([&](core::Vault& vault) -> core::DbResult<void> {
                      vault.set_clock(clock_);
                      return {};
                    })
                    .ok());
    list_ = make_note({{"title", "Accounts"}, {"format", "password_list"}});
    // Makes "{note}" usable in every template from the start.
    values_["note"] = list_;
    (void)bed_.event_names();
  }

  // Writes through the store, not a command, so a test can create a note of any format. A failure
  // is reported and gives an empty id.
  std::string make_note(const json& body) {
    auto made = bed_.state().with_vault([&](core::Vault& vault) {
      return core::vault_create_item(vault, core::ItemType::kNote, body);
    });
    EXPECT_TRUE(made.ok());
    return made.ok() ? made->id : std::string();
  }
  // Returns a copy of the stored body. On failure, such as after lock(), it reports the error and
  // returns a null value.
  json body(const std::string& id) {
    auto item = bed_.state().with_vault([&](core::Vault& vault) -> core::DbResult<json> {
      QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, id));
      return item.body;
    });
    EXPECT_TRUE(item.ok());
    return item.ok() ? *item : json();
  }
  // Replaces the whole body, so fields not listed are gone afterwards. It also drops pending
  // events, which leaves the next check with only those of later commands.
  void set_body(const std::string& id, const json& b) {
    ASSERT_TRUE(bed_.state()
                    .with_vault([&](core::Vault& vault) -> core::DbResult<void> {
                      QM_TRY(core::vault_update_item(vault, id, b));
                      return {};
                    })
                    .ok());
    (void)bed_.event_names();
  }
  void lock() {
    // Dereferences the slot, so a vault must be installed. Afterwards calls that need the open
    // vault answer "locked".
    bed_.state().with_vault_slot([](std::optional<core::Vault>& slot) { core::vault_lock(*slot); });
  }
  // Counts the stored versions of an item, by which tests tell whether a command wrote once or not
  // at all. A failure gives -1, which cannot be confused with a count of 0.
  std::int64_t history_rows(const std::string& id) {
    auto n = bed_.state().with_vault([&](core::Vault& vault) -> core::DbResult<std::int64_t> {
      QM_TRY_ASSIGN(core::Statement stmt,
                    vault.db().prepare("SELECT COUNT(*) FROM item_history WHERE item_id = ?1"));
      // Parameters count from 1 and result columns from 0. COUNT(*) yields a row even when nothing
      // matches, so one step is enough.
      QM_TRY(stmt.bind(1, id));
      QM_TRY(stmt.step());
      return stmt.integer(0);
    });
    return n.ok() ? *n : -1;
  }

  // Calls the command with the payload template filled from values_.
  std::string call(const std::string& command, const std::string& payload) {
    return bed_.call(command, fill(payload, values_));
  }
  // Saves an entry and remembers its id under `name`.
  std::string save(const std::string& name, const std::string& payload) {
    // Works for new and existing entries alike, because the command answers with the entry's id in
    // both cases.
    const json answer = json::parse(call("note_entry_save", payload));
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    // A failed save stores an empty id, so later templates still fill in but name no entry. Saving
    // again under the same name overwrites the earlier id.
    values_[name] = answer.contains("ok") ? answer["ok"].get<std::string>() : "";
    return values_[name];
  }
  std::vector<std::string> entry_ids() {
    std::vector<std::string> ids;
    // value() returns its array by value, so the loop runs over a living object even though the
    // body it came from is a temporary. A body without "entries" gives an empty list.
    for (const json& e : body(list_).value("entries", json::array()))
      ids.push_back(e.value("id", ""));
    return ids;
  }

  testbed::VaultTestBed bed_{program_commands()};
  platform::RecordingSpawner spawner_;
  ManualClock clock_{1'700'000'000'000};
  std::string list_;
  std::map<std::string, std::string> values_;
};

// One call and what it must lead to. Both payload and answer may hold marks, which are filled when
// the step runs; events lists just what this one call announces.
struct Step {
  const char* name;
  const char* command;
  const char* payload;
  // Left empty in the entry table for the one call that fails while its arguments are read; that
  // loop then checks the start of the error text instead.
  std::string answer;
  std::vector<std::string> events;  // expected after the call
};

TEST_F(NotesTest, EntryCommandsAnswerAsTheirTable) {
  save("a",
       R"({"id":"{note}","entry":{"title":"  GitHub ","username":" alice ","notes":"  keep\n"}})");
  save("b",
       R"({"id":"{note}","entry":{"title":"Mail"},"password":{"kind":"manual","value":"m1"}})");
  // Two saves give two pairs of events. The second also sets a password and still announces a
  // single change.
  EXPECT_EQ(bed_.event_names(), (std::vector<std::string>{"items-changed", "agent-changed",
                                                          "items-changed", "agent-changed"}));
  const json first = body(list_)["entries"][0];
  // Title and username are trimmed at both ends, notes only at the end: "  keep\n" becomes "
  // keep", so leading indentation survives.
  EXPECT_EQ(first["title"], "GitHub");
  EXPECT_EQ(first["username"], "alice");
  EXPECT_EQ(first["notes"], "  keep");
  EXPECT_EQ(first["updated_at"], clock_.wall_ms());
  // The field appears only once a password has been set, so its absence marks an entry that never
  // had one.
  EXPECT_FALSE(first.contains("password_changed_at"));

  // The order matters: {a} starts without a password and {b} with one, then {a} gets one, {b}
  // moves first and loses its own, and {a} is deleted. The flags thus go from b to a to none.
  const std::vector<Step> steps = {
      {"a new entry has no password",
       "note_entry_reveal",
       R"({"id":"{note}","entryId":"{a}"})",
       kNoPassword,
       {}},
      {"nor can it be copied",
       "note_entry_copy",
       R"({"id":"{note}","entryId":"{a}"})",
       kNoPassword,
       {}},
      {"flags list the entry with a password",
       "note_entry_flags",
       R"({"id":"{note}"})",
       ok({"{b}"}),
       {}},
      {"set a password", "note_entry_set_password",
       R"({"id":"{note}","entryId":"{a}","password":{"kind":"manual","value":"p1"}})", kNull,
       testbed::kItemsChanged},
      {"reveal it", "note_entry_reveal", R"({"id":"{note}","entryId":"{a}"})", ok("p1"), {}},
      {"an unknown entry",
       "note_entry_set_password",
       R"({"id":"{note}","entryId":"gone","password":{"kind":"manual","value":"x"}})",
       kEntryGone,
       {}},
      {"reveal of an unknown entry",
       "note_entry_reveal",
       R"({"id":"{note}","entryId":"gone"})",
       kEntryGone,
       {}},
      {"saving under an unknown id",
       "note_entry_save",
       R"({"id":"{note}","entry":{"id":"gone","title":"X"}})",
       kEntryGone,
       {}},
      {"a blank title",
       "note_entry_save",
       R"({"id":"{note}","entry":{"title":" \u3000 "}})",
       R"({"err":{"code":"bad_request","message":"名称不能为空"}})",
       {}},
      {"an unknown note",
       "note_entry_flags",
       R"({"id":"nope"})",
       R"({"err":{"code":"not_found","message":"条目不存在"}})",
       {}},
      {"move the second first", "note_entry_move", R"({"id":"{note}","entryId":"{b}","to":0})",
       kNull, testbed::kItemsChanged},
      {"a negative position fails in the reader",
       "note_entry_move",
       R"({"id":"{note}","entryId":"{b}","to":-1})",
       "",
       {}},
      {"an empty manual password clears it", "note_entry_set_password",
       R"({"id":"{note}","entryId":"{b}","password":{"kind":"manual","value":""}})", kNull,
       testbed::kItemsChanged},
      {"so the flags drop it", "note_entry_flags", R"({"id":"{note}"})", ok({"{a}"}), {}},
      {"delete", "note_entry_delete", R"({"id":"{note}","entryId":"{a}"})", kNull,
       testbed::kItemsChanged},
      {"delete again", "note_entry_delete", R"({"id":"{note}","entryId":"{a}"})", kEntryGone, {}},
      {"its password went with it",
       "note_entry_flags",
       R"({"id":"{note}"})",
       ok(json::array()),
       {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const std::string answer = call(s.command, s.payload);
    // A value the argument reader rejects answers with a plain string, not a code and message. The
    // text starts at offset 8, the length of {"err":" before it.
    if (s.answer.empty())
      EXPECT_EQ(answer.find("invalid args `to` for command `note_entry_move`"), 8u) << answer;
    else
      EXPECT_EQ(answer, fill(s.answer, values_));
    // Reading after each step keeps one step's events out of the next. Reads and refused calls
    // must announce nothing.
    EXPECT_EQ(bed_.event_names(), s.events);
  }
  EXPECT_EQ(entry_ids(), (std::vector<std::string>{values_["b"]}));
  // Clearing the password leaves its time on the entry. The clock did not move in this test, so
  // the value cannot tell which of the changes set it.
  EXPECT_EQ(body(list_)["entries"][0]["password_changed_at"], clock_.wall_ms());
}

TEST_F(NotesTest, MovingPastTheEndPutsTheEntryLast) {
  for (const char* name : {"a", "b", "c"})
    save(name, R"({"id":"{note}","entry":{"title":"T"}})");
  // A target past the end is taken as the last place: a, b, c with a sent to 10 becomes b, c, a.
  EXPECT_EQ(call("note_entry_move", R"({"id":"{note}","entryId":"{a}","to":10})"), kNull);
  EXPECT_EQ(entry_ids(), (std::vector<std::string>{values_["b"], values_["c"], values_["a"]}));
  // The position counts in the resulting list. c already stands at 1, so the order stays, and the
  // call still succeeds.
  EXPECT_EQ(call("note_entry_move", R"({"id":"{note}","entryId":"{c}","to":1})"), kNull);
  EXPECT_EQ(entry_ids(), (std::vector<std::string>{values_["b"], values_["c"], values_["a"]}));
}

TEST_F(NotesTest, GeneratedPasswordsFollowTheRequest) {
  struct Case {
    const char* password;
    std::size_t length;
    bool symbols;
  };
  // A missing length means 20; 4 is raised to 8 and 500 lowered to 128. Null for symbols counts as
  // not given, which means on. The last row passes the same request as an array, in the order
  // kind, length, symbols.
  const Case kCases[] = {
      {R"({"kind":"generate"})", 20, true},
      {R"({"kind":"generate","length":4,"symbols":false})", 8, false},
      {R"({"kind":"generate","length":500,"symbols":null})", 128, true},
      {R"(["generate",12,false])", 12, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.password);
    // Each round adds another entry and reuses the name "e", so the reveal below reads the newest
    // one.
    const std::string id = save(
        "e", std::string(R"({"id":"{note}","entry":{"title":"G"},"password":)") + c.password + "}");
    const json revealed =
        json::parse(call("note_entry_reveal", R"({"id":"{note}","entryId":"{e}"})"));
    const std::string password = revealed["ok"];
    EXPECT_EQ(password.size(), c.length);
    // Checks both directions: at least one symbol when they are on, none when they are off.
    EXPECT_EQ(password.find_first_of("!@#$%^&*-_=+?") != std::string::npos, c.symbols);
    const json flags = json::parse(call("note_entry_flags", R"({"id":"{note}"})"))["ok"];
    EXPECT_NE(std::find(flags.begin(), flags.end(), id), flags.end());
  }
}

TEST_F(NotesTest, SavingAnExistingEntryWithAPasswordFilesTheOldOne) {
  save("a", R"({"id":"{note}","entry":{"title":"A"},"password":{"kind":"manual","value":"old"}})");
  // Separates the time of the first save from that of the replacement, so the history check below
  // can tell which one is recorded.
  clock_.advance(std::chrono::milliseconds(1000));
  // An id inside the entry makes the save an update, so the answer must be the id already known.
  EXPECT_EQ(
      save(
          "same",
          R"({"id":"{note}","entry":{"id":"{a}","title":"A2"},"password":{"kind":"manual","value":"new"}})"),
      values_["a"]);
  EXPECT_EQ(call("note_entry_reveal", R"({"id":"{note}","entryId":"{a}"})"), ok("new"));
  // Members in the record's order: index, then changed_at.
  EXPECT_EQ(call("note_history_list", R"({"id":"{note}","entryId":"{a}"})"),
            R"({"ok":[{"index":0,"changed_at":)" + std::to_string(clock_.wall_ms()) + "}]}");
  EXPECT_EQ(call("note_history_reveal", R"({"id":"{note}","entryId":"{a}","index":0})"), ok("old"));
}

TEST_F(NotesTest, EveryCommandRefusesANoteThatIsNoPasswordList) {
  values_["md"] = make_note({{"title", "M"}, {"format", "markdown"}, {"body", "# x"}});
  // Each payload is complete enough to pass its argument reader. The entry id "e" and index 0 do
  // not exist in this note either, so the expected answer also shows that the format is checked
  // before the entry is looked up.
  const std::vector<std::pair<const char*, const char*>> kCalls = {
      {"note_entry_save", R"({"id":"{md}","entry":{"title":"T"}})"},
      {"note_entry_set_password",
       R"({"id":"{md}","entryId":"e","password":{"kind":"manual","value":"x"}})"},
      {"note_entry_flags", R"({"id":"{md}"})"},
      {"note_entry_reveal", R"({"id":"{md}","entryId":"e"})"},
      {"note_entry_copy", R"({"id":"{md}","entryId":"e"})"},
      {"note_entry_delete", R"({"id":"{md}","entryId":"e"})"},
      {"note_entry_move", R"({"id":"{md}","entryId":"e","to":0})"},
      {"note_history_list", R"({"id":"{md}","entryId":"e"})"},
      {"note_history_reveal", R"({"id":"{md}","entryId":"e","index":0})"},
      {"note_history_copy", R"({"id":"{md}","entryId":"e","index":0})"},
      {"note_history_restore", R"({"id":"{md}","entryId":"e","index":0})"},
      {"note_convert_preview", R"({"id":"{md}"})"},
      {"note_convert", R"({"id":"{md}","rows":[]})"},
  };
  for (const auto& [command, payload] : kCalls) {
    SCOPED_TRACE(command);
    EXPECT_EQ(call(command, payload), kNotList);
  }
  // Covers make_note as well, whose direct write to the store is expected to announce nothing.
  EXPECT_TRUE(bed_.event_names().empty());
  EXPECT_EQ(body(values_["md"]), (json{{"title", "M"}, {"format", "markdown"}, {"body", "# x"}}));
}

TEST_F(NotesTest, ALockedVaultIsRefusedAfterTheTitleCheck) {
  lock();
  // The vault is already locked, yet the blank title is reported: the entry is checked before the
  // vault is needed.
  EXPECT_EQ(call("note_entry_save", R"({"id":"{note}","entry":{"title":"  "}})"),
            R"({"err":{"code":"bad_request","message":"名称不能为空"}})");
  EXPECT_EQ(call("note_entry_flags", R"({"id":"{note}"})"),
            R"({"err":{"code":"locked","message":"保险库已锁定"}})");
  EXPECT_TRUE(bed_.event_names().empty());
}

// Uses a bed of its own with no vault installed, since the fixture would install one. The answer
// differs from that of a locked vault.
TEST(NotesWithoutVault, AnswerNotInitialized) {
  testbed::VaultTestBed bed{program_commands()};
  EXPECT_EQ(bed.call("note_history_list", R"({"id":"n","entryId":"e"})"),
            R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})");
}

TEST_F(NotesTest, CopiesGoToTheClipboardAndAreClearedLater) {
  save("a", R"({"id":"{note}","entry":{"title":"A"},"password":{"kind":"manual","value":"s1"}})");
  // Replacing s1 files it at history index 0, which gives the test both a current and an old
  // password to copy.
  call("note_entry_set_password",
       R"({"id":"{note}","entryId":"{a}","password":{"kind":"manual","value":"s2"}})");
  (void)bed_.event_names();
  auto& clipboard = bed_.backend().clipboard();

  EXPECT_EQ(call("note_entry_copy", R"({"id":"{note}","entryId":"{a}"})"), kNull);
  EXPECT_EQ(clipboard.text(), "s2");
  // The content kind must mark the text as secret, not as ordinary text.
  EXPECT_EQ(clipboard.content(), platform::ClipboardContent::kSecret);
  // The delay runs on the bed's timers, not on clock_. The text is still there after 29 seconds
  // and gone at 30, as no content at all and not as an empty string.
  bed_.timers().advance(std::chrono::seconds(29));
  EXPECT_EQ(clipboard.text(), "s2");
  bed_.timers().advance(std::chrono::seconds(1));
  EXPECT_EQ(clipboard.text(), std::nullopt);

  EXPECT_EQ(call("note_history_copy", R"({"id":"{note}","entryId":"{a}","index":0})"), kNull);
  EXPECT_EQ(clipboard.text(), "s1");
  EXPECT_TRUE(bed_.event_names().empty());

  // The reason given by the clipboard must reach the user at the end of the message.
  clipboard.fail_writes_with("no display");
  EXPECT_EQ(call("note_entry_copy", R"({"id":"{note}","entryId":"{a}"})"),
            R"({"err":{"code":"clipboard","message":"写入剪贴板失败：no display"}})");
}

TEST_F(NotesTest, APasswordLeftWithoutItsEntryIsCopiedButNotRevealed) {
  // Written directly because deleting an entry through its command removes the password too and so
  // would not leave this state.
  set_body(list_, {{"title", "Accounts"},
                   {"format", "password_list"},
                   {"entries", json::array()},
                   {"passwords", {{"orphan", "kept"}}}});
  // Copy needs only the stored password under the id, while reveal first requires the entry
  // itself.
  EXPECT_EQ(call("note_entry_copy", R"({"id":"{note}","entryId":"orphan"})"), kNull);
  EXPECT_EQ(bed_.backend().clipboard().text(), "kept");
  EXPECT_EQ(call("note_entry_reveal", R"({"id":"{note}","entryId":"orphan"})"), kEntryGone);
}

TEST_F(NotesTest, HistoryKeepsFiveAndRestoresInPlace) {
  save("a", R"({"id":"{note}","entry":{"title":"A"}})");
  // Seven values leave p1 to p6 replaced, one more than the history keeps. Setting the clock to
  // 1000 * i gives each replacement its own time.
  for (int i = 1; i <= 7; ++i) {
    clock_.set_wall(1000 * i);
    call("note_entry_set_password",
         R"({"id":"{note}","entryId":"{a}","password":{"kind":"manual","value":"p)" +
             std::to_string(i) + R"("}})");
  }
  (void)bed_.event_names();
  // p7 is current; p6 .. p2 were replaced at 7000 .. 3000; p1 fell out.
  json expected = json::array();
  for (int i = 0; i < 5; ++i)
    expected.push_back({{"index", i}, {"changed_at", 1000 * (7 - i)}});
  EXPECT_EQ(json::parse(call("note_history_list", R"({"id":"{note}","entryId":"{a}"})")),
            (json{{"ok", expected}}));

  // Index 2 holds p4 before the restore, after p6 and p5. The steps following it read the changed
  // history, so they cannot be moved ahead of it. Listing for an unknown entry id answers an empty
  // list, not an error.
  const std::vector<Step> steps = {
      {"newest",
       "note_history_reveal",
       R"({"id":"{note}","entryId":"{a}","index":0})",
       ok("p6"),
       {}},
      {"oldest kept",
       "note_history_reveal",
       R"({"id":"{note}","entryId":"{a}","index":4})",
       ok("p2"),
       {}},
      {"beyond the five",
       "note_history_reveal",
       R"({"id":"{note}","entryId":"{a}","index":5})",
       kOldGone,
       {}},
      {"no copy either",
       "note_history_copy",
       R"({"id":"{note}","entryId":"{a}","index":5})",
       kOldGone,
       {}},
      {"an entry without history",
       "note_history_list",
       R"({"id":"{note}","entryId":"none"})",
       ok(json::array()),
       {}},
      {"restore p4", "note_history_restore", R"({"id":"{note}","entryId":"{a}","index":2})", kNull,
       testbed::kItemsChanged},
      {"it is current", "note_entry_reveal", R"({"id":"{note}","entryId":"{a}"})", ok("p4"), {}},
      {"the former current is newest",
       "note_history_reveal",
       R"({"id":"{note}","entryId":"{a}","index":0})",
       ok("p7"),
       {}},
      {"restore beyond the end",
       "note_history_restore",
       R"({"id":"{note}","entryId":"{a}","index":5})",
       kOldGone,
       {}},
  };
  // A time later than the seven changes, by which the row filed by the restore can be recognized.
  clock_.set_wall(9000);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(call(s.command, s.payload), fill(s.answer, values_));
    EXPECT_EQ(bed_.event_names(), s.events);
  }
  std::vector<std::string> values;
  // Held in a named copy because the loop below refers into it; iterating over the result of
  // body() directly would leave the reference dangling.
  const json stored = body(list_);
  for (const json& h : stored["password_history"][values_["a"]])
    values.push_back(h["value"]);
  // p4 leaves its place and the former current value p7 enters at the front. The count stays five,
  // so p2 is not pushed out.
  EXPECT_EQ(values, (std::vector<std::string>{"p7", "p6", "p5", "p3", "p2"}));
  EXPECT_EQ(body(list_)["password_history"][values_["a"]][0]["changed_at"], 9000);
}

TEST_F(NotesTest, RestoringTheCurrentValueOrForAGoneEntry) {
  // States that need a direct write: the current value also heads its own history, one history row
  // has no time, and "gone" has history but no entry.
  set_body(list_, {{"title", "Accounts"},
                   {"format", "password_list"},
                   {"entries", {{{"id", "e"}, {"title", "E"}}}},
                   {"passwords", {{"e", "same"}}},
                   {"password_history",
                    {{"e", {{{"value", "same"}}, {{"value", "older"}, {"changed_at", 5}}}},
                     {"gone", {{{"value", "x"}, {"changed_at", 1}}}}}}});
  // A row without changed_at is listed with time 0 and keeps its index.
  EXPECT_EQ(call("note_history_list", R"({"id":"{note}","entryId":"e"})"),
            R"({"ok":[{"index":0,"changed_at":0},{"index":1,"changed_at":5}]})");
  // Restoring a value equal to the current one only takes its row out; filing "same" again would
  // put the duplicate straight back.
  EXPECT_EQ(call("note_history_restore", R"({"id":"{note}","entryId":"e","index":0})"), kNull);
  EXPECT_EQ(body(list_)["password_history"]["e"], (json{{{"value", "older"}, {"changed_at", 5}}}));
  EXPECT_EQ(call("note_entry_reveal", R"({"id":"{note}","entryId":"e"})"), ok("same"));

  // Body and version count are both kept, because a rewrite with identical content would show only
  // in the count.
  const json before = body(list_);
  const auto versions = history_rows(list_);
  (void)bed_.event_names();
  // The row at index 0 exists, but without its entry there is nothing to restore it to.
  EXPECT_EQ(call("note_history_restore", R"({"id":"{note}","entryId":"gone","index":0})"),
            kOldGone);
  EXPECT_EQ(body(list_), before);
  EXPECT_EQ(history_rows(list_), versions);
  EXPECT_TRUE(bed_.event_names().empty());
}

TEST_F(NotesTest, ConversionPreviewEqualsConversion) {
  // Mixes the forms the preview must read: a block of labelled lines, a table with one row lacking
  // a name, and a loose line that fits neither.
  const std::string text =
      "GitHub\nuser: alice\npassword: p1\n\n"
      "| 名称 | 账号 | 密码 | 网址 |\n|---|---|---|---|\n"
      "| Mail | bob | p2 | https://mail.example |\n"
      "| | carol | p3 | https://Shop.Example/x |\n\n"
      "stray";
  set_body(list_, {{"title", "Accounts"}, {"format", "password_list"}, {"body", text}});
  // Adds an entry while the text is still in the body. The save must leave the text alone, and the
  // conversion must later keep this entry.
  save("kept", R"({"id":"{note}","entry":{"title":"Existing"}})");
  // Counted after the save, so that only the conversion can add to it.
  const std::int64_t versions_before = history_rows(list_);

  const json preview = json::parse(call("note_convert_preview", R"({"id":"{note}"})"))["ok"];
  EXPECT_EQ(preview["skipped"], (json{"stray"}));
  ASSERT_EQ(preview["entries"].size(), 3u);
  // The row without a name takes the host of its address in lower case, ahead of the username
  // "carol". The address itself keeps its spelling.
  EXPECT_EQ(preview["entries"][2], (json{{"title", "shop.example"},
                                         {"username", "carol"},
                                         {"password", "p3"},
                                         {"url", "https://Shop.Example/x"},
                                         {"notes", ""}}));
  // Checks the raw text because the parsed value above does not show that entries come first and
  // that title leads each entry.
  EXPECT_EQ(
      call("note_convert_preview", R"({"id":"{note}"})").find(R"({"ok":{"entries":[{"title")"), 0u);
  (void)bed_.event_names();

  // The preview's rows are passed on unchanged, so its output must be valid input for the
  // conversion.
  json payload = {{"id", list_}, {"rows", preview["entries"]}};
  EXPECT_EQ(bed_.call("note_convert", payload.dump()), ok(3));
  EXPECT_EQ(bed_.event_names(), testbed::kItemsChanged);

  const json converted = body(list_);
  EXPECT_FALSE(converted.contains("body"));
  EXPECT_EQ(converted["format"], "password_list");
  EXPECT_EQ(converted["title"], "Accounts");
  ASSERT_EQ(converted["entries"].size(), 4u);
  // Converted rows go behind the existing entries, hence the i + 1 in the loop below.
  EXPECT_EQ(converted["entries"][0]["id"], values_["kept"]);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const json& entry = converted["entries"][i + 1];
    const json& row = preview["entries"][i];
    EXPECT_EQ(entry["title"], row["title"]);
    EXPECT_EQ(entry["username"], row["username"]);
    EXPECT_EQ(entry["url"], row["url"]);
    // Conversion gives each row a new id, and its password can be revealed only through that id.
    values_["e"] = entry["id"];
    EXPECT_EQ(call("note_entry_reveal", R"({"id":"{note}","entryId":"{e}"})"), ok(row["password"]));
  }
  // Three rows are added in one write, so the history grows by one version and not by three.
  EXPECT_EQ(history_rows(list_), versions_before + 1);
  // With the text gone the preview still succeeds and returns two empty lists.
  EXPECT_EQ(call("note_convert_preview", R"({"id":"{note}"})"),
            ok({{"entries", json::array()}, {"skipped", json::array()}}));
}

TEST_F(NotesTest, ConvertKeepsOnlyUsableRowsAndNamesThem) {
  set_body(list_, {{"title", "Accounts"}, {"format", "password_list"}, {"body", "x"}});
  // A row counts when it has a title, a username or a password; an address or notes alone are
  // dropped, so four of six remain. A blank title becomes the host without user, port or capitals,
  // else the trimmed username, else a fixed name. A null id and unknown members are ignored.
  const json rows = json::array({
      {{"password", "only"}},
      {{"url", "https://only.example"}},
      {{"notes", "only notes"}},
      {{"title", " "}, {"url", "https://User@Host.Example:8443/p"}, {"password", "h"}},
      {{"username", "  dave  "}},
      {{"id", nullptr}, {"title", "T"}, {"ignored", 1}},
  });
  EXPECT_EQ(bed_.call("note_convert", json{{"id", list_}, {"rows", rows}}.dump()), ok(4));
  std::vector<std::string> titles;
  const json converted = body(list_);
  for (const json& e : converted["entries"])
    titles.push_back(e["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"未命名", "host.example", "dave", "T"}));

  // Restores the text for the second conversion and also drops the events of the first.
  set_body(list_, {{"title", "Accounts"}, {"format", "password_list"}, {"body", "x"}});
  // No rows is a valid request: nothing is added, but the text is removed and the change
  // announced.
  EXPECT_EQ(bed_.call("note_convert", json{{"id", list_}, {"rows", json::array()}}.dump()), ok(0));
  EXPECT_EQ(bed_.event_names(), testbed::kItemsChanged);
  EXPECT_FALSE(body(list_).contains("body"));

  // A number as title is rejected while the arguments are read, so the answer is a plain error
  // string and nothing is announced.
  const std::string bad =
      bed_.call("note_convert", json{{"id", list_}, {"rows", {{{"title", 1}}}}}.dump());
  EXPECT_EQ(bad.find(R"({"err":"invalid args `rows` for command `note_convert`)"), 0u) << bad;
  EXPECT_TRUE(bed_.event_names().empty());
}

TEST_F(NotesTest, LinksOpenOnlyForWebAndMail) {
  struct Case {
    const char* command;
    const char* url;
    // The address exactly as it must be handed to the opener, after trimming and any added scheme
    // but with its letter case kept.
    const char* opened;  // nullptr: refused
  };
  const Case kCases[] = {
      {"note_open_link", "  https://example.com/a?b#c \n", "https://example.com/a?b#c"},
      {"note_open_link", "HTTPS://Example.com/路径", "HTTPS://Example.com/路径"},
      {"note_open_link", "http://x", "http://x"},
      {"note_open_link", "MailTo:a@b.example", "MailTo:a@b.example"},
      {"note_open_link", "https://", nullptr},
      {"note_open_link", "http://", nullptr},
      {"note_open_link", "mailto:", nullptr},
      {"note_open_link", "file:///etc/passwd", nullptr},
      {"note_open_link", "javascript:alert(1)", nullptr},
      {"note_open_link", "tel:+123", nullptr},
      {"note_open_link", "/usr/bin/xterm", nullptr},
      {"note_open_link", "--help", nullptr},
      {"note_open_link", "https://a b", nullptr},
      {"note_open_link", "https://a\tb", nullptr},
      {"note_open_link", "https://a\u00a0b", nullptr},
      {"note_open_link", "https://a\u3000b", nullptr},
      {"note_open_link", "https://a\u0085b", nullptr},
      {"note_open_link", "mailto:a@b.example?subject=x&Attach=/home/u/.ssh/id_ed25519", nullptr},
      {"note_open_link", "mailto:a@b.example?%61ttachment=/etc/shadow", nullptr},
      {"note_open_link", "", nullptr},
      {"note_open_entry_url", "example.com/login", "http://example.com/login"},
      {"note_open_entry_url", " MAILTO:a@b.example ", "MAILTO:a@b.example"},
      {"note_open_entry_url", "https://x.example", "https://x.example"},
      {"note_open_entry_url", "ftp://files.example", nullptr},
      {"note_open_entry_url", "file:///etc/passwd", nullptr},
      {"note_open_entry_url", "", nullptr},
      {"note_open_entry_url", "javascript:alert(1)", "http://javascript:alert(1)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.url);
    // The spawner keeps the requests of earlier cases, so each case compares with the count before
    // its own call.
    const std::size_t before = spawner_.requests().size();
    const std::string answer = bed_.call(c.command, json{{"url", c.url}}.dump());
    if (!c.opened) {
      EXPECT_EQ(answer, R"({"err":{"code":"bad_request","message":"只能打开网页和邮件链接"}})");
      // A refusal must come before any program is started, not only show in the answer.
      EXPECT_EQ(spawner_.requests().size(), before);
      continue;
    }
    EXPECT_EQ(answer, kNull);
    ASSERT_EQ(spawner_.requests().size(), before + 1);
    // The address is a single argument of its own, so characters such as ? and # reach the opener
    // unchanged.
    EXPECT_EQ(spawner_.requests().back().argv, (std::vector<std::string>{"gio", "open", c.opened}));
  }
}

TEST_F(NotesTest, LinksWorkWithoutAVaultAndReportAMissingOpener) {
  // Opening a link needs nothing from the vault, so the answer below concerns the opener and not
  // the lock.
  lock();
  // Makes the start fail as if the program were not installed; the accepted address then answers
  // with the code "open".
  spawner_.refuse("gio");
  EXPECT_EQ(bed_.call("note_open_link", R"({"url":"https://example.com"})"),
            R"({"err":{"code":"open","message":"无法打开浏览器：找不到程序"}})");
  const std::string missing = bed_.call("note_open_link", "{}");
  EXPECT_EQ(missing.find(R"({"err":"invalid args `url` for command `note_open_link`)"), 0u)
      << missing;
}

}  // namespace
}  // namespace qm::app
