// The comparison of a secret file's versions: which texts count as KEY=VALUE content, the
// masking, the line counts and the rows with their order; the scope a file name suggests.
#include <gtest/gtest.h>

#include "qm/app/secrets/secret_commands.h"
#include "qm/app/secrets/secret_diff.h"

namespace qm::app {
namespace {

// Feeds short literal texts to the parser, the mask, the line counter, the diff builder and the
// scope suggestion, and compares each result with a fixed expectation. Everything stays in memory.
// Inputs pass as byte spans that borrow the caller's characters, so the text must outlive the
// call; literals and the case tables do.
std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A rejected text stays nullopt while a text without assignments becomes an empty list, so the
// cases can tell the two apart. Values are copied into strings that outlive the parse result.
std::optional<Pairs> parsed(std::string_view text) {
  auto got = secret_env_parse(text_bytes(text));
  if (!got)
    return std::nullopt;
  Pairs out;
  for (const auto& [k, v] : *got)
    out.emplace_back(k, std::string(v.view()));
  return out;
}

TEST(SecretEnvParse, AssignmentsAndWhatIsNotOne) {
  struct Case {
    std::string text;
    std::optional<Pairs> want;
  };
  // One bad line rejects the whole text: "just text\nA=1\n" yields nothing although A=1 is valid.
  // Duplicates, quotes and a trailing "# kept" survive parsing.
  const std::vector<Case> cases = {
      {"", Pairs{}},
      {"# only a comment\n\n", Pairs{}},
      {"A=1\r\nB = two words # kept\n", Pairs{{"A", "1"}, {"B", "two words # kept"}}},
      {"export KEY=1\nexport  K2=2\n", Pairs{{"KEY", "1"}, {"K2", "2"}}},
      {"MY.VAR-1=\"q\"\nA=1\nA=2", Pairs{{"MY.VAR-1", "\"q\""}, {"A", "1"}, {"A", "2"}}},
      {"just text\nA=1\n", std::nullopt},
      {"MY VAR=1\n", std::nullopt},
      {"export\tKEY=1\n", std::nullopt},
      {"EXPORT KEY=1\n", std::nullopt},
      {"=1\n", std::nullopt},
      {"A=\xff\n", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parsed(c.text), c.want) << c.text;
}

TEST(SecretMaskValue, ShowsAtMostTheLastFourCharacters) {
  // Nine characters are hidden entirely, ten show the last four. Surrounding quotes are dropped
  // first, and characters are counted rather than bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "（空）"},
      {"\"\"", "（空）"},
      {"'\"'", "（空）"},
      {"123456789", "••••"},
      {"0123456789", "••••6789"},
      {"\"0123456789\"", "••••6789"},
      {"密钥密钥密钥密钥一二三四", "••••一二三四"},
  };
  for (const auto& [value, masked] : cases)
    EXPECT_EQ(secret_mask_value(value), masked) << value;
}

TEST(SecretLineCount, CountsPiecesThatAreNotEmpty) {
  // Only "\n" separates pieces, so "\r\n" leaves a lone "\r" that counts as one line.
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"", 0}, {"a", 1}, {"a\n", 1}, {"a\n\nb", 2}, {"\r\n", 1}, {"\n\n", 0}};
  for (const auto& [text, lines] : cases)
    EXPECT_EQ(secret_line_count(text_bytes(text)), lines) << text;
}

TEST(SecretDiffBuild, RowsCompareEveryPresentSideAndSortDifferencesFirst) {
  const SecretDiffInput disk{text_bytes("A=7\nV=1\nY=szr\nN=6788621174\n"), std::nullopt,
                             std::nullopt};
  const SecretDiffInput vault{text_bytes("A=2\nZ=\"abc\"\nB=0123456789\nV=only\n"), "laptop", 7};
  SecretDiff diff = secret_diff_build(disk, vault, std::nullopt);
  // The two A lines on disk merge into one row, leaving A, B, V and Z; differing rows come first,
  // by key within each group.
  ASSERT_EQ(diff.keys.size(), 4u);
  EXPECT_EQ(diff.keys[0].key, "V");
  EXPECT_FALSE(diff.keys[0].same);
  // A key missing from a present side is a difference; the absent third side is not.
  EXPECT_EQ(diff.keys[0].disk, std::nullopt);
  EXPECT_EQ(diff.keys[0].vault, "••••");
  EXPECT_EQ(diff.keys[1].key, "Z") << "the quotes make the stored values differ";
  EXPECT_FALSE(diff.keys[1].same);
  EXPECT_EQ(diff.keys[2].key, "A");
  EXPECT_TRUE(diff.keys[2].same) << "the later assignment counts";
  EXPECT_EQ(diff.keys[3].key, "B");
  EXPECT_EQ(diff.keys[3].disk, "••••6789");
  EXPECT_EQ(diff.keys[3].other, std::nullopt);
  EXPECT_EQ(diff.vault.lines, 4u);
  EXPECT_EQ(diff.vault.edited_on, "laptop");

  // Content that is not KEY=VALUE still gets its size and line count, but no rows.
  core::JsonWriter w;
  write_json(w, secret_diff_build(std::nullopt, SecretDiffInput{text_bytes("just text"), {}, 1},
                                  std::nullopt));
  EXPECT_EQ(w.take(), R"({"disk":null,"vault":{"size":9,"lines":1,"edited_on":null,"at":1},)"
                      R"("other":null,"keys":[]})");

  // The vault alone: every row is the same.
  const SecretDiff alone = secret_diff_build(std::nullopt, vault, std::nullopt);
  for (const SecretDiffKey& k : alone.keys)
    EXPECT_TRUE(k.same) << k.key;
}

TEST(SecretSuggestScope, OnlyAPieceOfTheFileNameThatIsLocalSuggestsThisDevice) {
  // The name is split at dots and a piece must equal "local"; folders do not count.
  const std::vector<std::pair<std::string, Scope>> cases = {
      {".env.local", Scope::kDevice},
      {"local", Scope::kDevice},
      {"local.settings.json", Scope::kDevice},
      {"cfg/app.local.yaml", Scope::kDevice},
      {".env", Scope::kAll},
      {"localhost.pem", Scope::kAll},
      {".env.locals", Scope::kAll},
      {"config/local/.env", Scope::kAll},
  };
  for (const auto& [path, scope] : cases)
    EXPECT_EQ(secret_suggest_scope(path), scope) << path;
}

}  // namespace
}  // namespace qm::app
