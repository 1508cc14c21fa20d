#include "qm/core/vault/item_summary.h"

#include <gtest/gtest.h>

#include "qm/core/json/json_fields.h"
#include "qm/core/vault/item_codec.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

ItemSummary summary_of(ItemType type, json body) {
  return item_summary_text(Item("id-1", type, std::move(body), 1000, false));
}

TEST(ItemTypeTest, TextsParseExactly) {
  for (ItemType type : kAllItemTypes)
    EXPECT_EQ(item_type_parse(item_type_text(type)), type);
  EXPECT_EQ(item_type_text(ItemType::kAiSubscription), "ai_subscription");
  EXPECT_FALSE(item_type_parse("API_KEY").has_value());
  EXPECT_FALSE(item_type_parse("api_key ").has_value());
  EXPECT_TRUE(item_type_in_all(ItemType::kNote));
  EXPECT_FALSE(item_type_in_all(ItemType::kRepoSecret));
  EXPECT_FALSE(item_type_in_all(ItemType::kGroup));
}

TEST(MaskApiKeyTest, Table) {
  const std::vector<std::string> prefixes = {"sk-ant-", "sk-ant-api03-", "AIza", "gsk_"};
  struct Case {
    const char* name;
    const char* key;
    const char* masked;
  };
  const Case cases[] = {
      {"eleven_characters", "abcdefghijk", "••••"},
      {"empty", "", "••••"},
      {"twelve_without_prefix", "abcdefghijkl", "••••ijkl"},
      {"openai_style", "sk-abcdefghijklmnop", "sk-••••mnop"},
      {"longest_prefix_wins", "sk-ant-api03-abcdefghijklmnopqrstuv", "sk-ant-api03-••••stuv"},
      {"table_prefix", "AIzaSyABCDEFGHIJKLMNOP", "AIza••••MNOP"},
      // The prefix would leave fewer than 8 characters hidden: shown without it.
      {"prefix_hides_too_little", "sk-ant-api03-abcdefghijk", "••••hijk"},
      {"prefix_is_whole_key", "sk-ant-api03-", "••••i03-"},
      {"counts_scalars", "密钥密钥密钥密钥密钥密钥", "••••密钥密钥"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mask_api_key(c.key, prefixes), c.masked);
  }
}

TEST(ItemSummaryTest, SubtitlesAndOptionalMembers) {
  EXPECT_EQ(
      summary_of(ItemType::kSshKey, {{"algorithm", ""}, {"fingerprint", "SHA256:x"}}).subtitle,
      "SHA256:x");
  EXPECT_EQ(summary_of(ItemType::kSshKey, {{"algorithm", "ed25519"}, {"fingerprint", "SHA256:x"}})
                .subtitle,
            "ed25519 · SHA256:x");
  EXPECT_EQ(summary_of(ItemType::kApiKey, {{"name", "k"}}).subtitle, "••••");
  EXPECT_EQ(summary_of(ItemType::kRepoSecret, {{"path", ".env"}, {"content", "x"}}).subtitle, "");

  const ItemSummary s = summary_of(ItemType::kApiKey, {{"name", ""},
                                                       {"provider", ""},
                                                       {"expires_at", "2030"},
                                                       {"group_id", 5},
                                                       {"tags", json::array({"a", 1, "", "b"})}});
  EXPECT_EQ(s.title, "");
  EXPECT_FALSE(s.provider.has_value());
  EXPECT_EQ(s.expires_at, "2030");
  EXPECT_FALSE(s.group_id.has_value());
  EXPECT_EQ(s.tags, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_FALSE(s.file.has_value());
  EXPECT_FALSE(s.note.has_value());

  const ItemSummary odd = summary_of(ItemType::kGitRepo, json::array({1, 2}));
  EXPECT_EQ(odd.title, "");
  EXPECT_TRUE(odd.tags.empty());
}

TEST(ItemSummaryTest, FilePart) {
  struct Case {
    const char* name;
    json body;
    FileSummary expected;
  };
  const Case cases[] = {
      {"defaults",
       json::object(),
       {"", 0, "other", false, std::nullopt, std::nullopt, false, false}},
      {"negative_size", {{"size", -1}}, {"", 0, "other", false, {}, {}, false, false}},
      {"fractional_size", {{"size", 1.5}}, {"", 0, "other", false, {}, {}, false, false}},
      {"zero_width_present",
       {{"mime", "image/png"},
        {"size", 10},
        {"category", "image"},
        {"sensitive", true},
        {"width", 0},
        {"thumb", json::object()},
        {"preview", "x"}},
       {"image/png", 10, "image", true, 0, std::nullopt, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary_of(ItemType::kFile, c.body).file, c.expected);
  }
}

TEST(ItemSummaryTest, NotePart) {
  EXPECT_EQ(summary_of(ItemType::kNote, {{"format", ""}}).note->format, "plain");
  EXPECT_EQ(summary_of(ItemType::kNote, json::object()).subtitle, "");
  json entries = json::array();
  for (int i = 1; i <= 5; ++i)
    entries.push_back(
        {{"id", "e" + std::to_string(i)}, {"title", i >= 4 ? "T" + std::to_string(i) : ""}});
  const ItemSummary list =
      summary_of(ItemType::kNote, {{"format", "password_list"}, {"entries", entries}});
  EXPECT_EQ(list.note->accounts.size(), 5u);
  EXPECT_EQ(list.subtitle, "5 个账号 · T4、T5等");
  // Entries of a note that is not a password list are not accounts.
  EXPECT_TRUE(summary_of(ItemType::kNote, {{"format", "plain"}, {"entries", entries}})
                  .note->accounts.empty());
}

// The unlock opens bodies for their summary members alone: for a body of every type with every
// member a summary shows and secrets beside them, that gives the summary of the whole body.
TEST(ItemSummaryTest, SummaryMembersAloneGiveTheWholeBodysSummary) {
  const json shared = {{"provider", "openai"},
                       {"expires_at", "2027-01-01"},
                       {"group_id", "g-1"},
                       {"tags", {"work", "\u00e9t\u00e9"}},
                       {"secret", "not shown"}};
  const std::pair<ItemType, json> bodies[] = {
      {ItemType::kApiKey, {{"name", "key"}, {"key", "sk-abcdefghijklmnopqrstuvwx"}}},
      {ItemType::kSshKey,
       {{"name", "ssh"},
        {"algorithm", "ed25519"},
        {"fingerprint", "SHA256:f"},
        {"private_key", "-----BEGIN-----"}}},
      {ItemType::kGpgKey, {{"name", "gpg"}, {"fingerprint", "ABCD"}}},
      {ItemType::kGitRepo, {{"name", "repo"}, {"url", "https://example.com/r.git"}}},
      {ItemType::kAiSubscription, {{"name", "ai"}, {"plan", "pro"}}},
      {ItemType::kFile,
       {{"filename", "a.png"},
        {"mime", "image/png"},
        {"size", 10},
        {"category", "image"},
        {"sensitive", true},
        {"width", 4},
        {"height", 3},
        {"thumb", {{"blob", "b"}}},
        {"preview", {{"blob", "p"}}},
        {"file_key", "k"}}},
      {ItemType::kNote,
       {{"title", "list"},
        {"format", "password_list"},
        {"content", "text"},
        {"entries",
         {{{"id", "e1"},
           {"title", "mail"},
           {"username", "me"},
           {"url", "https://mail.example.com/x"},
           {"password", "pw"}}}}}},
      {ItemType::kRepoSecret, {{"path", ".env"}, {"content", "A=1"}}},
      {ItemType::kGroup, {{"name", "team"}, {"kind", "folder"}}},
  };
  const auto key = random_key32();
  ASSERT_TRUE(key.ok());
  // One opener for every body in turn, as the unlock opens a piece of rows, each after a body
  // it refused: nothing of the body before shows in the next one's summary.
  SummaryOpener opener(*key, {});
  for (const auto& [type, own] : bodies) {
    SCOPED_TRACE(item_type_text(type));
    json body = shared;
    body.update(own);
    const auto sealed = item_seal(*key, "id-1", type, body);
    ASSERT_TRUE(sealed.ok());
    const auto whole = item_open(*key, "id-1", type, *sealed);
    const auto opened = item_open_summary(*key, "id-1", type, *sealed, 1000, false, {});
    ASSERT_TRUE(whole.ok() && opened.ok());
    const auto in_turn = opener.open("id-1", type, *sealed, 1000, false);
    ASSERT_TRUE(in_turn.ok());
    EXPECT_EQ(*in_turn, summary_of(type, *whole));
    EXPECT_FALSE(opener.open("id-2", type, *sealed, 1000, false).ok()) << "bound to another id";
    const std::string text = whole->dump();
    const auto members = json_read_members(text, item_summary_members(type));
    ASSERT_TRUE(members.has_value());
    for (const JsonPlainMembers::Member& member : members->members())
      EXPECT_NE(member.name, "secret");
    EXPECT_EQ(item_summary_of_members("id-1", type, 1000, false, *members),
              summary_of(type, *whole));
    EXPECT_EQ(*opened, summary_of(type, *whole));
    EXPECT_EQ(summary_of(type, *whole), summary_of(type, body));
  }
}

TEST(ItemSummaryTest, JsonFormOrderAndNulls) {
  ItemSummary s = summary_of(ItemType::kNote, {{"title", "t"}, {"tags", {"x"}}});
  JsonWriter w;
  write_json(w, s);
  EXPECT_EQ(w.take(),
            R"({"id":"id-1","type":"note","title":"t","subtitle":"","provider":null,)"
            R"("expires_at":null,"tags":["x"],"group_id":null,)"
            R"("note":{"format":"plain","accounts":[]},"updated_at":1000,"deleted":false})");
  JsonWriter f;
  write_json(f, summary_of(ItemType::kFile, {{"filename", "a.png"}, {"provider", "p"}}));
  EXPECT_EQ(f.take(),
            R"({"id":"id-1","type":"file","title":"a.png","subtitle":"","provider":"p",)"
            R"("expires_at":null,"tags":[],"group_id":null,"file":{"mime":"","size":0,)"
            R"("category":"other","sensitive":false,"width":null,"height":null,)"
            R"("has_thumb":false,"has_preview":false},"updated_at":1000,"deleted":false})");
}

TEST(ChunkBlobNameTest, NamesEachKind) {
  EXPECT_EQ(chunk_blob_name("f", ContentPart::kFile), "f");
  EXPECT_EQ(chunk_blob_name("f", ContentPart::kThumb), "f:thumb");
  EXPECT_EQ(chunk_blob_name("f", ContentPart::kPreview), "f:preview");
}

}  // namespace
}  // namespace qm::core
