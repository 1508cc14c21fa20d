/*
 * Checks how free-form note text is turned into account rows, first helper by helper and then over
 * whole texts. The helper tables pin down line cleaning, cell splitting, field words and address
 * detection. The last table runs complete notes through note_convert_rows and compares both of its
 * results, the entries and the skipped lines. A change to one helper can therefore show up in the
 * whole-text cases too.
 */
#include "qm/core/vault/note_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::core {

// Shows a row's five fields when a case fails.
void PrintTo(const ConvertEntry& e, std::ostream* os) {
  *os << "{" << e.title << " | " << e.username << " | " << e.password << " | " << e.url << " | "
      << e.notes << "}";
}

namespace {

using Cells = std::vector<std::string>;
using F = ConvertField;

// Decorations come off in a fixed order: outer spaces, then heading or list marker, then
// numbering, then a wrapper. "- 1. **x**" passes through "1. **x**" and "**x**" to "x".
TEST(NoteConvertHelpers, CleanLineRemovesOneOfEachDecoration) {
  struct Case {
    const char* line;
    const char* cleaned;
  };
  // The upper-case box survives because it is not taken as a checkbox, and the line does not end
  // in "]", so it is no bracket wrapper either. "****" is two opening and two closing bytes with
  // nothing between, hence the empty result.
  const Case kCases[] = {
      {"  ## Title  ", "Title"},
      {"- [ ] task", "task"},
      {"- [x] done", "done"},
      {"- [X] upper case box is only a list marker", "[X] upper case box is only a list marker"},
      {"* star", "star"},
      {"+ plus", "plus"},
      {"• bullet", "bullet"},
      {"· middle dot", "middle dot"},
      {"12) paren", "paren"},
      {"3、comma", "comma"},
      {"4）full paren", "full paren"},
      {"1234. four digits are no numbering", "1234. four digits are no numbering"},
      {"1.", "1."},  // one byte after the digits
      {"1、", ""},   // the ideographic comma is three bytes
      {"**bold**", "bold"},
      {"****", ""},
      {"【 Bank 】", "Bank"},
      {"[a]", "a"},
      {"[]", ""},
      {"- 1. **x**", "x"},                 // marker, then numbering, then wrapper
      {"**a** and **b**", "a** and **b"},  // a wrapper is the first and last two bytes
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(convert_clean_line(c.line), c.cleaned);
  }
}

// The separator is chosen once for the whole line, so a comma inside a "|" line stays in its cell.
// Half-width and full-width commas count as the same separator.
TEST(NoteConvertHelpers, SplitCellsByTheFirstSeparatorFound) {
  struct Case {
    const char* line;
    Cells cells;
    // True when the line fell through to splitting at single spaces, which includes a line with
    // one word. Such cells are uncertain, since a title may itself contain spaces; the table cases
    // below hold these rows to the header's width.
    bool single_space;
  };
  // Empty cells are kept between bars, tabs and commas because they hold a column's place. Runs of
  // spaces are treated differently: the third space in "a   b" leaves neither an empty cell nor a
  // space in "b".
  const std::vector<Case> kCases = {
      {"| a | | b |", {"a", "", "b"}, false},  // framing cells dropped, inner empty kept
      {"|", {}, false},
      {"a | b, c", {"a", "b, c"}, false},  // "|" wins over ","
      {"a\t\tb", {"a", "", "b"}, false},
      {"a,b，c", {"a", "b", "c"}, false},
      {"a,,c", {"a", "", "c"}, false},
      {"a   b　c", {"a", "b", "c"}, false},  // pairs of spaces, then ideographic spaces
      {"a b", {"a", "b"}, true},
      {"one", {"one"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const ConvertCells got = convert_split_cells(c.line);
    EXPECT_EQ(got.cells, c.cells);
    EXPECT_EQ(got.single_space, c.single_space);
  }
}

// The text is trimmed and lower-cased, then has to equal a known word in full. "passw" is the
// start of "password" and still names no field.
TEST(NoteConvertHelpers, FieldWordsAreWholeLowerCasedWords) {
  struct Case {
    const char* text;
    std::optional<ConvertField> field;
  };
  const Case kCases[] = {
      {"NAME", F::kTitle},         {"网站名", F::kTitle},
      {" 用户名 ", F::kUsername},  {"E-Mail", F::kUsername},
      {"user name", F::kUsername}, {"Password", F::kPassword},
      {"登录密码", F::kPassword},  {"Host", F::kUrl},
      {"备注", F::kNotes},         {"passw", std::nullopt},
      {"usr", std::nullopt},       {"İD", std::nullopt},  // full lower-casing gives "i̇d", not "id"
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(convert_field_kind(c.text), c.field);
  }
}

TEST(NoteConvertHelpers, UrlLikeTexts) {
  struct Case {
    const char* text;
    bool url_like;
  };
  const Case kCases[] = {
      {"HTTP://x", true},        {"https://example.com", true},
      {"WWW.example.com", true}, {"example.com", false},
      {"10.0.0.1:8080", true},   {"1.2.3.4/path", true},
      {"999.999.999.999", true}, {"1.2.3", false},
      {"1234.1.1.1", false},     {"1..2.3", false},
      {"https:/", false},        {"ftp://host", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(convert_looks_like_url(c.text), c.url_like);
  }
}

// Arguments follow the order PrintTo shows: title, username, password, url, notes. Fields are
// assigned by name, and an absent one is the empty string, which is what the converter leaves in a
// field it did not fill.
ConvertEntry row(const char* title, const char* username, const char* password,
                 const char* url = "", const char* notes = "") {
  ConvertEntry e;
  e.title = title;
  e.username = username;
  e.password = password;
  e.url = url;
  e.notes = notes;
  return e;
}

// An entry needs a username or a password to be kept. When it has no title, the host of its url is
// used, then the username: in the repeated-key case the first account is titled "alice" and the
// second "example.com", although it also has a username.
TEST(NoteConvert, WholeTexts) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<ConvertEntry> entries;
    std::vector<std::string> skipped;
  };
  const std::vector<Case> kCases = {
      {"empty text", "", {}, {}},
      {"bare lines without keys have no content",
       "GitHub\nalice\nhunter2\n",
       {},
       {"GitHub", "alice", "hunter2"}},
      {"title line then key lines",
       "GitHub\nuser: alice\npassword: hunter2",
       {row("GitHub", "alice", "hunter2")},
       {}},
      {"crlf line ends", "GitHub\r\nuser: a\r\npass: b\r\n", {row("GitHub", "a", "b")}, {}},
      {"a repeated username key starts the next account; titles from host or username",
       "user: alice\npassword: p1\nuser: bob\npassword: p2\nurl: https://Example.com/login",
       {row("alice", "alice", "p1"), row("example.com", "bob", "p2", "https://Example.com/login")},
       {}},
      {"prefix title loses its trailing separator",
       "GitHub / user: alice pass: s3cret",
       {row("GitHub", "alice", "s3cret")},
       {}},
      {"a username with \" / \" holds the password",
       "Mail\naccount: bob / pw123",
       {row("Mail", "bob", "pw123")},
       {}},
      {"not split when the line has a password key",
       "account: bob / x password: y",
       {row("bob / x", "bob / x", "y")},
       {}},
      {"a key glued to the text before it is no key; the line is a label line",
       "GitHubuser: alice",
       {row("GitHubuser", "", "alice")},
       {}},
      {"markdown table",
       "| Site | Username | Password |\n"
       "|------|:---------|----------|\n"
       "| GitHub | alice | p1 |\n"
       "| Gmail | | p2 |\n"
       "| Nothing | | | extra |\n",
       {row("GitHub", "alice", "p1"), row("Gmail", "", "p2")},
       {}},
      {"a name and an address word are no header but a cells line",
       "name url",
       {row("name", "", "url")},
       {}},
      {"a blank line ends the table",
       "user,password\nalice,p1\n\nbob,p2",
       {row("alice", "alice", "p1"), row("bob", "", "p2")},
       {}},
      {"single-space rows must match the header's width",
       "site user password\nGitHub alice p1\nMy Mail bob p2",
       {row("GitHub", "alice", "p1"), row("My Mail", "bob", "p2")},
       {}},
      {"other separators: short rows leave fields empty, extra cells are ignored",
       "title,user,password,url\nShop,carol\nBank,dan,pw,bank.example,more",
       {row("Shop", "carol", ""), row("Bank", "dan", "pw", "bank.example")},
       {}},
      {"an empty middle cell keeps the columns aligned",
       "name,user,password\nSvc,,secret",
       {row("Svc", "", "secret")},
       {}},
      {"label line with one word is a password", "WiFi: letmein", {row("WiFi", "", "letmein")}, {}},
      {"label line with only an address leaves no trace", "Router: 192.168.1.1", {}, {}},
      {"label line with user and password around one slash",
       "VPN: max/pa55",
       {row("VPN", "max", "pa55")},
       {}},
      {"label line with address, user and password",
       "NAS: 10.0.0.2 admin s3cr3t pin",
       {row("NAS", "admin", "s3cr3t pin", "10.0.0.2")},
       {}},
      {"a bare url is a single value and is skipped",
       "https://example.com",
       {},
       {"https://example.com"}},
      {"cells lines",
       "Steam, hunter2\nShop, dave, pw, extra one, two\nServer  root  toor",
       {row("Steam", "", "hunter2"), row("Shop", "dave", "pw", "", "extra one two"),
        row("Server", "root", "toor")},
       {}},
      {"single-space cells line: title words, then username and password",
       "Work Mail Box bob pw https://mail.example",
       {row("Work Mail Box", "bob", "pw", "https://mail.example")},
       {}},
      {"full-width keys and a wrapped title",
       "Notes\n【Bank】\n账号：carol\n密码：pw9",
       {row("Bank", "carol", "pw9")},
       {"Notes"}},
      {"numbered and boxed key lines",
       "1. GitHub\n- [x] user: alice\n**password: p1**",
       {row("GitHub", "alice", "p1")},
       {}},
      {"notes keys append",
       "Svc\nuser: u\nnote: one\n备注：two",
       {row("Svc", "u", "", "", "one\ntwo")},
       {}},
      {"a key line without username or password is skipped with its title line",
       "Svc\nurl: https://svc.example\n\nOther",
       {},
       {"Svc", "url: https://svc.example", "Other"}},
      {"a rule line neither ends nor joins a record",
       "Svc\n---\nuser: u",
       {row("Svc", "u", "")},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One call yields both lists, so a line that moves from one to the other fails both
    // expectations below.
    const ConvertResult got = note_convert_rows(c.text);
    EXPECT_EQ(got.entries, c.entries);
    EXPECT_EQ(got.skipped, c.skipped);
  }
}

}  // namespace
}  // namespace qm::core
