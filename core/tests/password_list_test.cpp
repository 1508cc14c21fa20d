/*
 * Exercises the functions that keep a list of accounts inside a JSON note body, together with host
 * extraction from addresses and password generation. The body has an "entries" array and two side
 * objects keyed by entry id, "passwords" and "password_history", which have to stay in step with
 * it. The tests build a body as literal JSON, change it through the functions with explicit times,
 * and read the result back through the reader functions or straight from the JSON.
 */
#include "qm/core/vault/password_list.h"

#include <gtest/gtest.h>

#include "qm/core/vault/password_generator.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

// Gives each entry an id and a title such as "t-a", but no "passwords" or "password_history"
// object, so the first write has to create them.
json list_with(std::initializer_list<const char*> ids) {
  json entries = json::array();
  for (const char* id : ids)
    entries.push_back({{"id", id}, {"title", std::string("t-") + id}});
  return {{"format", "password_list"}, {"entries", entries}};
}

std::vector<std::string> entry_ids(const json& body) {
  std::vector<std::string> ids;
  for (const json& e : body["entries"])
    ids.push_back(e.value("id", std::string("<none>")));
  return ids;
}

std::string password(const json& body, const char* id) {
  const auto p = password_list_password(body, id);
  return p ? std::string(p->view()) : "<none>";
}

TEST(PasswordListTest, SettingPasswordsKeepsAHistoryOfFive) {
  json body = list_with({"a"});
  ASSERT_TRUE(password_list_set_password(body, "a", "p1", 10));
  EXPECT_TRUE(password_list_history(body, "a").empty());  // no previous password
  // Setting an equal password moves the times to 20 but records nothing, since no value was
  // replaced.
  ASSERT_TRUE(password_list_set_password(body, "a", "p1", 20));
  EXPECT_TRUE(password_list_history(body, "a").empty());  // same password again
  EXPECT_EQ(body["entries"][0]["password_changed_at"], 20);
  EXPECT_EQ(body["entries"][0]["updated_at"], 20);
  // Six changes, p2 to p7 at times 102 to 107, push p1 to p6 into the history. It holds five,
  // newest first, so p1 falls out and index 4 is p2.
  for (int i = 2; i <= 7; ++i)
    ASSERT_TRUE(password_list_set_password(body, "a", "p" + std::to_string(i), 100 + i));
  const auto history = password_list_history(body, "a");
  ASSERT_EQ(history.size(), 5u);
  // The entry carries its index and the time its value was replaced: p6 gave way to p7 at 107. The
  // old value itself is read separately by index.
  EXPECT_EQ(history[0], (HistoryEntry{0, 107}));
  EXPECT_EQ(password_list_history_value(body, "a", 0)->view(), "p6");
  EXPECT_EQ(password_list_history_value(body, "a", 4)->view(), "p2");  // p1 dropped
  EXPECT_EQ(password(body, "a"), "p7");

  // An empty password removes the id from "passwords" instead of storing an empty string, and the
  // value it replaces still goes into the history.
  ASSERT_TRUE(password_list_set_password(body, "a", "", 200));
  EXPECT_EQ(password(body, "a"), "<none>");
  EXPECT_FALSE(body["passwords"].contains("a"));
  EXPECT_EQ(password_list_history_value(body, "a", 0)->view(), "p7");
  EXPECT_FALSE(password_list_set_password(body, "missing", "x", 1));
}

TEST(PasswordListTest, RestoringSwapsCurrentAndOld) {
  json body = list_with({"a"});
  password_list_set_password(body, "a", "old", 1);
  password_list_set_password(body, "a", "new", 2);
  // The restored value leaves the history as the replaced one enters it, so the count stays at
  // one.
  ASSERT_TRUE(password_list_restore_password(body, "a", 0, 3));
  EXPECT_EQ(password(body, "a"), "old");
  ASSERT_EQ(password_list_history(body, "a").size(), 1u);
  EXPECT_EQ(password_list_history_value(body, "a", 0)->view(), "new");
  EXPECT_FALSE(password_list_restore_password(body, "a", 1, 4));  // beyond the end
  EXPECT_EQ(password(body, "a"), "old");

  // Restoring a value equal to the current one only takes it out of the history.
  json same = list_with({"b"});
  password_list_set_password(same, "b", "x", 1);
  // The history is planted by hand because the setter does not record a value equal to the current
  // one.
  same["password_history"]["b"] = json::array({{{"changed_at", 1}, {"value", "x"}}});
  ASSERT_TRUE(password_list_restore_password(same, "b", 0, 2));
  EXPECT_TRUE(password_list_history(same, "b").empty());
  EXPECT_EQ(password(same, "b"), "x");
}

TEST(PasswordListTest, ReadersToleratePoorShapes) {
  // Each item has a different flaw: an empty or numeric password, an id without an entry, a
  // history item without a value, and times that are absent, fractional or, at 2^64 - 1, too large
  // for a signed 64-bit integer.
  const json body = {{"passwords", {{"a", ""}, {"b", 5}, {"c", "x"}, {"orphan", "y"}}},
                     {"password_history",
                      {{"a", json::array({{{"value", ""}},
                                          {{"changed_at", 1.5}},
                                          {{"changed_at", 18446744073709551615u}}})}}}};
  EXPECT_EQ(password(body, "a"), "<none>");
  // An empty old value that is present is returned as such, while an item with no value gives
  // nothing. Unusable times read as 0.
  EXPECT_EQ(password_list_history_value(body, "a", 0)->view(), "");
  EXPECT_FALSE(password_list_history_value(body, "a", 1).has_value());
  for (const HistoryEntry& h : password_list_history(body, "a"))
    EXPECT_EQ(h.changed_at, 0);
  // Ids come from the "passwords" object and need no matching entry. The empty and the numeric
  // value do not count as passwords.
  EXPECT_EQ(password_list_ids_with_password(body), (std::vector<std::string>{"c", "orphan"}));
  EXPECT_FALSE(password_list_entry_exists(body, "c"));
  EXPECT_TRUE(password_list_history(json("text"), "a").empty());
  EXPECT_EQ(password_list_rest(json(3)), json::object());
  EXPECT_EQ(password_list_rest(body), json::object());
}

TEST(PasswordListTest, UpsertMoveAndRemove) {
  json body = json::array();  // not an object: repaired on the first write
  // Without an id a new entry is created. Title, username and url are trimmed at both ends, but
  // notes only at the end, so indentation on their first line survives.
  const auto added =
      password_list_upsert_entry(body, {std::nullopt, "  T ", " u\t", " h ", "  n  "}, 5);
  // The result has two layers: ok() reports whether the call worked, and has_value() whether there
  // was an entry to write. An unknown id, tried below, succeeds with an empty value.
  ASSERT_TRUE(added.ok() && added->has_value());
  const std::string id = **added;
  EXPECT_EQ(id.size(), 36u);
  const json& entry = body["entries"][0];
  EXPECT_EQ(entry["title"], "T");
  EXPECT_EQ(entry["username"], "u");
  EXPECT_EQ(entry["url"], "h");
  EXPECT_EQ(entry["notes"], "  n");
  EXPECT_FALSE(entry.contains("password_changed_at"));

  EXPECT_FALSE(password_list_upsert_entry(body, {"nope", "x", "", "", ""}, 6)->has_value());
  EXPECT_EQ(**password_list_upsert_entry(body, {id, "T2", "", "", ""}, 7), id);
  EXPECT_EQ(body["entries"][0]["title"], "T2");
  EXPECT_EQ(body["entries"][0]["updated_at"], 7);

  // Two awkward elements follow: one without an id and a second one with the id "a". Moves have to
  // carry both along without dropping or merging them.
  json list = list_with({"a", "b", "c"});
  list["entries"].push_back({{"title", "no id"}});
  list["entries"].push_back({{"id", "a"}, {"title", "second a"}});
  // The index is the position the entry ends up at. One beyond the end, such as 1000 for five
  // elements, means last place.
  EXPECT_TRUE(password_list_move_entry(list, "c", 0));
  EXPECT_EQ(entry_ids(list), (std::vector<std::string>{"c", "a", "b", "<none>", "a"}));
  EXPECT_TRUE(password_list_move_entry(list, "c", 1000));
  EXPECT_EQ(entry_ids(list), (std::vector<std::string>{"a", "b", "<none>", "a", "c"}));
  EXPECT_TRUE(password_list_move_entry(list, "", 0));  // the element without an id
  EXPECT_TRUE(password_list_entry_exists(list, ""));
  EXPECT_FALSE(password_list_move_entry(list, "zz", 0));

  password_list_set_password(list, "a", "pw", 1);
  password_list_set_password(list, "a", "pw2", 2);
  EXPECT_EQ(list["entries"][1]["title"], "t-a");  // the first "a" got the password
  EXPECT_TRUE(password_list_remove_entry(list, "a"));
  EXPECT_EQ(entry_ids(list), (std::vector<std::string>{"<none>", "b", "c"}));
  EXPECT_FALSE(list["passwords"].contains("a"));
  EXPECT_FALSE(list["password_history"].contains("a"));
  EXPECT_FALSE(password_list_remove_entry(list, "a"));
}

TEST(PasswordListTest, FromNoteAppendsRows) {
  // A string body is replaced by a fresh object. Neither an absent password nor an empty one
  // creates a "passwords" object.
  json body = "not an object";
  const ConvertRow rows[] = {{"ignored", "A", "ua", std::nullopt, "", ""},
                             {std::nullopt, "B", "ub", "", "", ""}};
  EXPECT_EQ(*password_list_from_note(body, rows, 9), 2u);
  EXPECT_EQ(body["format"], "password_list");
  EXPECT_FALSE(body.contains("passwords"));
  EXPECT_FALSE(body.contains("password_history"));

  // Converting a plain note drops its "body" text but keeps existing entries in front of the new
  // rows. The new row's id is generated, so the password is looked up through the id read back
  // from the JSON.
  json note = {{"format", "plain"}, {"body", "text"}, {"entries", list_with({"x"})["entries"]}};
  const ConvertRow with_password[] = {{std::nullopt, "C", "", "secret", "", ""}};
  EXPECT_EQ(*password_list_from_note(note, with_password, 9), 1u);
  EXPECT_FALSE(note.contains("body"));
  EXPECT_EQ(note["entries"].size(), 2u);
  EXPECT_EQ(note["entries"][0]["id"], "x");
  EXPECT_EQ(password(note, note["entries"][1]["id"].get<std::string>().c_str()), "secret");
  EXPECT_FALSE(note.contains("password_history"));

  // With no rows the body is left without an "entries" array, so the call does not turn it into a
  // list.
  json empty = json::object();
  EXPECT_EQ(*password_list_from_note(empty, {}, 1), 0u);
  EXPECT_FALSE(empty.contains("entries"));
}

TEST(PasswordListTest, SummaryText) {
  const std::vector<NoteAccount> one = {{"1", "A", "", ""}};
  EXPECT_EQ(password_list_summary_text(one), "1 个账号 · A");
  // Fields are id, title, username and host. The two nameless accounts count towards the 5 but are
  // passed over for names, and the closing "等" shows that the three names do not stand for the
  // whole list.
  const std::vector<NoteAccount> five = {{"1", "", "", ""},
                                         {"2", "", "", ""},
                                         {"3", "", "", "h3"},
                                         {"4", "", "u4", ""},
                                         {"5", "T5", "", ""}};
  EXPECT_EQ(password_list_summary_text(five), "5 个账号 · h3、u4、T5等");
  const std::vector<NoteAccount> nameless = {{"1", "", "", ""}};
  EXPECT_EQ(password_list_summary_text(nameless), "1 个账号");
  EXPECT_EQ(password_list_summary_text({}), "");
  // Entries with an empty or missing id are left out. The one kept has its url reduced to a
  // lower-cased host.
  const json entries = json::array({{{"id", ""}, {"title", "x"}},
                                    {{"title", "y"}},
                                    {{"id", "z"}, {"url", "https://Z.example/a"}}});
  const auto accounts = password_list_accounts(entries);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0], (NoteAccount{"z", "", "", "z.example"}));
}

TEST(UrlHostTest, Table) {
  struct Case {
    const char* address;
    const char* host;
  };
  // User information ends at the last "@", and path and port are cut off. Brackets protect the
  // colons of an IPv6 address from being read as a port, even when the closing one is missing. A
  // host containing a space gives an empty result, and lower-casing covers letters beyond ASCII.
  const Case cases[] = {
      {"https://user:pw@Example.COM:8443/path?q=1#frag", "example.com"},
      {"  http://a.b  ", "a.b"},
      {"mailto:someone@Mail.Example.org", "mail.example.org"},
      {"MAILTO:someone@x.org", "x.org"},  // the capital prefix stays, the last "@" decides
      {"https://[2001:DB8::1]:443/", "2001:db8::1"},
      {"[fe80::1", "fe80::1"},
      {"http://a b.com/", ""},
      {"user@host.example:22", "host.example"},
      {"github.com", "github.com"},
      {"", ""},
      {"https://", ""},
      {"http://ÄBC.de", "äbc.de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(url_host(c.address), c.host);
  }
}

TEST(PasswordGenerateTest, LengthClassesAndAlphabet) {
  const std::string lower = "abcdefghijkmnopqrstuvwxyz";
  const std::string upper = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  const std::string digits = "23456789";
  const std::string symbols = "!@#$%^&*-_=+?";
  // Lengths are clamped to the range 8 to 128: 0 becomes 8, 1000 becomes 128, and 20 is kept.
  EXPECT_EQ(password_generate(0, false)->size(), 8u);
  EXPECT_EQ(password_generate(1000, true)->size(), 128u);
  EXPECT_EQ(password_generate(20, true)->size(), 20u);
  // Output is random, so one password proves little. At the shortest length, plain drawing from
  // the joined alphabet would often miss a class, which 200 rounds are very likely to show.
  for (int round = 0; round < 200; ++round) {
    const bool with_symbols = round % 2 == 0;
    const auto pw = password_generate(8, with_symbols);
    ASSERT_TRUE(pw.ok());
    const std::string_view text = pw->view();
    EXPECT_NE(text.find_first_of(lower), std::string_view::npos);
    EXPECT_NE(text.find_first_of(upper), std::string_view::npos);
    EXPECT_NE(text.find_first_of(digits), std::string_view::npos);
    // Comparing with the flag checks both directions: symbols must be present when asked for and
    // absent otherwise.
    EXPECT_EQ(text.find_first_of(symbols) != std::string_view::npos, with_symbols);
    EXPECT_EQ(text.find_first_of("lIO01"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace qm::core
