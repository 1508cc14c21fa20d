// Ignore and tracking queries, the exclude file and the secret-file scan, with real git.
#include "qm/gitops/tree_scan.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace qm::gitops {
namespace {

namespace fs = std::filesystem;
using testing::git;
using testing::read_file;
using testing::write_file;

// Pins the wildcard rules: "*" takes any run of characters, even none, and "?" takes exactly one,
// but neither crosses a slash. Case counts and brackets are plain characters. For "a*b*c" on
// "axxbyyc" the stars take "xx" and "yy"; without the final "c" there is no match.
TEST(GlobMatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool want;
  } cases[] = {
      {"*.env", ".env", true},
      {"*.env", "prod.env", true},
      {"*.env", "a/b.env", false},
      {".env*", ".env.local", true},
      {"a?c", "abc", true},
      {"a?c", "a/c", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"exact", "Exact", false},
      {"*", "", true},
      {"?", "", false},
      {"[ab]", "[ab]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(glob_match(c.pattern, c.text), c.want);
  }
}

TEST(SecretNameMatch, Table) {
  const std::vector<std::string> pats = {" /.env ", "*.pem", "config/*.json", "", "  "};
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {".env", true},
      {"apps/api/.env", true},
      {"key.pem", true},
      {"src/config/app.json", true},
      {"config/app.json", true},
      {"config/sub/app.json", false},
      {"app.json", false},
      {".env.example", false},
      {"x/cert.pem.sample", false},
      {"a.template", false},
      {"b.dist", false},
      {"README", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(secret_name_match(pats, c.path), c.want);
  }
  EXPECT_FALSE(secret_name_match({}, ".env"));
}

// Gives each test a new repository without commits, inside a temporary folder that is not itself a
// repository; a test that needs a commit makes its own.
class RepoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = tmp_ / "repo";
    git({}, {"init", "-q", repo_.string()});
  }
  testing::TempDir tmp_;
  fs::path repo_;
};

TEST_F(RepoFixture, IgnoreAndTrackedQueriesInChunks) {
  write_file(repo_ / ".gitignore", "ign*\n");
  std::vector<std::string> paths;
  for (int i = 0; i < 250; ++i)
    paths.push_back((i % 2 ? "ign" : "keep") + std::to_string(i));
  // The first chunk of 100 holds only non-ignored paths: exit code 1 must not end the call.
  std::vector<std::string> ordered;
  for (int i = 0; i < 100; ++i)
    ordered.push_back("keep-a" + std::to_string(i));
  ordered.insert(ordered.end(), paths.begin(), paths.end());
  auto ignored = git_check_ignore(repo_, ordered);
  ASSERT_TRUE(ignored.ok());
  // Odd numbers below 250 make 125 "ign" paths. The answer keeps the input order, so the first is
  // ign1.
  EXPECT_EQ(ignored->size(), 125u);
  EXPECT_EQ(ignored->front(), "ign1");

  // No paths is a success with an empty answer, not an error.
  auto none = git_check_ignore(repo_, {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // The first name holds a real star and stays untracked. Read as a git pathspec it would also
  // match aXb.env, so the single result and the false below show that names are taken literally.
  // The absent "missing" is simply left out.
  write_file(repo_ / "a*b.env", "x");
  write_file(repo_ / "aXb.env", "x");
  git(repo_, {"add", "aXb.env"});
  auto tracked = git_ls_files(repo_, {"a*b.env", "aXb.env", "missing"});
  ASSERT_TRUE(tracked.ok());
  EXPECT_EQ(*tracked, std::vector<std::string>{"aXb.env"});
  EXPECT_EQ(git_is_tracked(repo_, "a*b.env").value(), false);
  // The file need not exist; the rule ign* decides by name alone.
  EXPECT_EQ(git_is_ignored(repo_, "ign-x").value(), true);
}

TEST_F(RepoFixture, QueryFailuresAreErrors) {
  // The parent folder lies outside the repository, so git ends with its fatal code 128. That must
  // stay distinct from exit code 1, which only means that no path is ignored.
  auto outside = git_check_ignore(tmp_.path(), {"x"});
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().code(), 128);
  EXPECT_FALSE(git_ls_files(tmp_.path(), {"x"}).ok());
}

TEST_F(RepoFixture, ExcludeAddWritesEscapedAnchoredLines) {
  const fs::path exclude = repo_ / ".git" / "info" / "exclude";
  // With the info folder gone, the call has to create both the folder and the file.
  fs::remove_all(repo_ / ".git" / "info");
  ASSERT_TRUE(git_exclude_add(repo_, "config/.env").ok());
  EXPECT_EQ(read_file(exclude), "/config/.env\n");

  // The last line has no line break on purpose: one must be added first, or the new rule would be
  // glued onto /config/.env.
  write_file(exclude, "# rules\n/config/.env");
  ASSERT_TRUE(git_exclude_add(repo_, "x#1[2].env").ok());
  EXPECT_EQ(read_file(exclude), "# rules\n/config/.env\n/x\\#1\\[2].env\n");
  // Asks git itself whether the escaping works. Unescaped, [2] would be a character class, and the
  // rule would match x#12.env instead of this name.
  EXPECT_EQ(git_is_ignored(repo_, "x#1[2].env").value(), true);
  EXPECT_EQ(git_is_ignored(repo_, "x#1X.env").value(), false);

  // Already ignored: the file is left as it is.
  const std::string before = read_file(exclude);
  ASSERT_TRUE(git_exclude_add(repo_, "config/.env").ok());
  EXPECT_EQ(read_file(exclude), before);
  // The exclude file is the sole entry in its folder, so no temporary or lock file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(exclude.parent_path()), fs::directory_iterator()),
            1);
}

TEST_F(RepoFixture, ExcludeAddRefusesLineBreaksAndUnreadableFiles) {
  const fs::path exclude = repo_ / ".git" / "info" / "exclude";
  const std::string before = read_file(exclude);
  // A line break would turn one path into two ignore rules, so it is refused and the file keeps
  // its content.
  auto split = git_exclude_add(repo_, "a\nb");
  ASSERT_FALSE(split.ok());
  EXPECT_EQ(split.error().kind(), GitError::Kind::kIo);
  EXPECT_EQ(read_file(exclude), before);

  fs::remove(exclude);
  fs::create_directories(exclude);  // a folder where the file should be: unreadable as a file
  auto unreadable = git_exclude_add(repo_, "new.env");
  EXPECT_FALSE(unreadable.ok());
  EXPECT_TRUE(fs::is_directory(exclude));
}

TEST_F(RepoFixture, ExcludeAddInLinkedWorktreeUsesTheSharedFile) {
  write_file(repo_ / "f", "x");
  git(repo_, {"add", "f"});
  // git needs a commit to check out before it can add a worktree.
  git(repo_, {"commit", "-q", "-m", "f"});
  const fs::path wt = tmp_ / "wt";
  git(repo_, {"worktree", "add", "-q", wt.string()});
  ASSERT_TRUE(git_exclude_add(wt, ".env").ok());
  // The rule is added through the worktree but queried from the main repository, which proves it
  // went into the exclude file both share.
  EXPECT_EQ(git_is_ignored(repo_, ".env").value(), true);
}

TEST_F(RepoFixture, TreeScanFindsUntrackedCandidates) {
  const std::vector<std::string> pats = {".env"};
  write_file(repo_ / ".gitignore", "/apps/api/.env\n");
  write_file(repo_ / "apps" / "api" / ".env", "A=1\n");      // ignored, depth 2
  write_file(repo_ / ".env", "B=22\n");                      // untracked, not ignored
  write_file(repo_ / "tracked" / ".env", "C=3\n");           // tracked: left out
  write_file(repo_ / "node_modules" / "pkg" / ".env", "x");  // dependency folder
  write_file(repo_ / ".env.example", "x");                   // example file
  write_file(repo_ / "nested" / ".git" / "HEAD", "x");       // nested repository
  write_file(repo_ / "nested" / ".env", "x");
  write_file(repo_ / "1/2/3/4/5/6/7/.env", "deep7");    // folder at depth 7
  write_file(repo_ / "1/2/3/4/5/6/7/8/.env", "deep8");  // folder at depth 8
  // Neither link may be reported: apps/link has a name that does not match, and linked/.env has a
  // matching name but is not a regular file.
  fs::create_symlink(repo_ / ".env", repo_ / "apps" / "link");
  fs::create_directories(repo_ / "linked");
  fs::create_symlink(repo_ / ".env", repo_ / "linked" / ".env");
  git(repo_, {"add", "-f", "tracked/.env", ".gitignore"});

  auto scan = repo_tree_scan(repo_, pats);
  ASSERT_TRUE(scan.ok());
  // Entries are in path order, each with its size in bytes and whether git ignores it: "B=22\n"
  // and "deep7" are 5 bytes, "A=1\n" is 4. Being ignored does not drop a file, while being tracked
  // does. Folder depth 7 is the last one searched.
  EXPECT_EQ(*scan,
            (std::vector<TreeScanEntry>{
                {".env", 5, false}, {"1/2/3/4/5/6/7/.env", 5, false}, {"apps/api/.env", 4, true}}));

  auto none = repo_tree_scan(repo_, {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // A missing folder gives an empty list as well, not an error.
  auto missing = repo_tree_scan(tmp_ / "nope", pats);
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->empty());
}

}  // namespace
}  // namespace qm::gitops
