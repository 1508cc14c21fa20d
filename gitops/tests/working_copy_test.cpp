// Fetch, pull, status, remote address and the working-copy finder, against real git and local
// bare repositories.
#include "qm/gitops/working_copy.h"

#include <gtest/gtest.h>

#include <functional>

#include "qm/gitops/clone.h"
#include "support/test_env.h"

namespace qm::gitops {
namespace {

namespace fs = std::filesystem;
using testing::git;
using testing::write_file;

// Each test starts with a remote holding one commit and an up-to-date clone of it in local_.
// remote_.push_commit works through a second clone, so local_ learns of new commits only when it
// fetches or pulls.
class WorkingCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    remote_ = testing::make_remote(tmp_.path(), "origin");
    local_ = tmp_ / "local";
    git({}, {"clone", "-q", remote_.url(), local_.string()});
  }

  RepoOutcome pull() { return git_pull_ff(local_, {}); }

  testing::TempDir tmp_;
  testing::RemoteRepo remote_;
  fs::path local_;
};

TEST_F(WorkingCopyTest, PullCountsNewCommitsThenIsUpToDate) {
  for (int i = 0; i < 3; ++i)
    remote_.push_commit("f" + std::to_string(i), "x\n");
  // The count is the number of commits brought in, three here; the second pull finds none and must
  // say so instead of reporting zero updates.
  EXPECT_EQ(pull(), RepoOutcome::updated(3));
  EXPECT_EQ(pull(), RepoOutcome::up_to_date());
}

// An untracked file alone does not block a pull; compare the next test, where tracked or staged
// changes do.
TEST_F(WorkingCopyTest, PullRunsWithOnlyUntrackedFiles) {
  write_file(local_ / "scratch.txt", "mine\n");
  remote_.push_commit("f", "x\n");
  EXPECT_EQ(pull(), RepoOutcome::updated(1));
}

TEST_F(WorkingCopyTest, PullRefusesLocalChangesBeforeRunning) {
  write_file(local_ / "README", "local edit\n");
  write_file(local_ / "other", "new\n");
  git(local_, {"add", "other"});
  // The two files are README, edited but not staged, and "other", new but staged. Without the add,
  // "other" would be untracked and the count would be 1.
  EXPECT_EQ(pull(), RepoOutcome::skipped(SkipReason::kDirty, "有 2 个文件未提交"));
}

TEST_F(WorkingCopyTest, PullRefusesConflicts) {
  remote_.push_commit("README", "theirs\n");
  write_file(local_ / "README", "ours\n");
  // Committed here so that the later edits to a and b are changes to tracked files.
  write_file(local_ / "a", "a\n");
  write_file(local_ / "b", "b\n");
  git(local_, {"add", "."});
  git(local_, {"commit", "-q", "-m", "ours"});
  git(local_, {"fetch", "-q"});
  // git_ok rather than git, because the merge is meant to stop on the conflict in README and git()
  // would fail the test.
  EXPECT_FALSE(testing::git_ok(local_, {"merge", "-q", "origin/main"}));
  write_file(local_ / "a", "changed\n");
  write_file(local_ / "b", "changed\n");
  // Three files differ by now, but a conflict takes precedence over plain edits and only the
  // conflicted README is counted.
  EXPECT_EQ(pull(), RepoOutcome::skipped(SkipReason::kDirty, "有 1 个文件处于冲突状态"));
}

TEST_F(WorkingCopyTest, PullRefusesDetachedHeadAndMissingUpstream) {
  git(local_, {"checkout", "-q", "--detach"});
  EXPECT_EQ(pull(), RepoOutcome::skipped(SkipReason::kDetached, "不在任何分支上（游离 HEAD）"));
  // A branch started from a detached HEAD gets no upstream, which leads to the second refusal.
  git(local_, {"checkout", "-q", "-b", "feature"});
  EXPECT_EQ(pull(), RepoOutcome::skipped(SkipReason::kNoUpstream, "分支 feature 没有设置上游分支"));
}

// Each side has one commit of its own, on different files. A merge would succeed without conflict,
// but a fast-forward is impossible, so the pull is skipped rather than failed.
TEST_F(WorkingCopyTest, PullClassifiesGitRefusals) {
  remote_.push_commit("theirs", "x\n");
  write_file(local_ / "mine", "y\n");
  git(local_, {"add", "mine"});
  git(local_, {"commit", "-q", "-m", "mine"});
  EXPECT_EQ(pull(), RepoOutcome::skipped(SkipReason::kDiverged, "本地和远程各有新提交，无法快进"));
}

// The untracked file passes the check made beforehand, as in PullRunsWithOnlyUntrackedFiles; the
// clash shows only once the incoming commit has the same path. The local content must survive.
TEST_F(WorkingCopyTest, PullThatWouldOverwriteUntrackedFileIsDirty) {
  remote_.push_commit("incoming.txt", "theirs\n");
  write_file(local_ / "incoming.txt", "mine\n");
  EXPECT_EQ(pull(), RepoOutcome::skipped(SkipReason::kDirty, "拉取会覆盖本地未提交的文件"));
  EXPECT_EQ(testing::read_file(local_ / "incoming.txt"), "mine\n");
}

// A clone of an empty repository has a branch with no commit yet, so there is no old position to
// count from. The remote's first commit and "second" both count, which gives 2.
TEST_F(WorkingCopyTest, PullOfUnbornBranchCountsEveryCommit) {
  git({}, {"init", "-q", "--bare", (tmp_ / "empty.git").string()});
  const fs::path fresh = tmp_ / "fresh";
  git({}, {"clone", "-q", "file://" + (tmp_ / "empty.git").string(), fresh.string()});
  git(remote_.work, {"push", "-q", "file://" + (tmp_ / "empty.git").string(), "HEAD:main"});
  remote_.push_commit("second", "x\n");
  git(remote_.work, {"push", "-q", "file://" + (tmp_ / "empty.git").string(), "HEAD:main"});
  // Set by hand so that main has an upstream whatever the clone of the empty repository recorded.
  git(fresh, {"config", "branch.main.remote", "origin"});
  git(fresh, {"config", "branch.main.merge", "refs/heads/main"});
  EXPECT_EQ(git_pull_ff(fresh, {}), RepoOutcome::updated(2));
}

TEST_F(WorkingCopyTest, FolderChecksComeBeforeGit) {
  fs::create_directories(tmp_ / "plain");
  struct Case {
    const char* name;
    fs::path folder;
    RepoOutcome want;
  } cases[] = {
      {"missing", tmp_ / "nope",
       RepoOutcome::skipped(SkipReason::kMissing, "本地路径不存在：" + (tmp_ / "nope").string())},
      {"not_repo", tmp_ / "plain",
       RepoOutcome::skipped(SkipReason::kNotRepo, "不是 git 仓库：" + (tmp_ / "plain").string())},
  };
  // Fetch and pull must give the same outcome for the same bad folder, with its path in the
  // message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(git_fetch_all(c.folder, {}), c.want);
    EXPECT_EQ(git_pull_ff(c.folder, {}), c.want);
  }
  EXPECT_EQ(repo_dir_state(tmp_ / "nope"), DirState::kMissing);
  EXPECT_EQ(repo_dir_state(tmp_ / "plain"), DirState::kNotRepo);
  EXPECT_EQ(repo_dir_state(local_), DirState::kOk);
}

TEST_F(WorkingCopyTest, LinkedWorktreeCountsAsRepository) {
  const fs::path wt = tmp_ / "wt";
  git(local_, {"worktree", "add", "-q", "-b", "side", wt.string()});
  // In a linked worktree .git is a file that points to the real folder, so a check that accepts
  // only a .git folder would reject it.
  ASSERT_TRUE(fs::is_regular_file(wt / ".git"));
  EXPECT_EQ(repo_dir_state(wt), DirState::kOk);
  EXPECT_EQ(git_fetch_all(wt, {}), RepoOutcome::fetched());
}

TEST_F(WorkingCopyTest, FetchSucceedsAndReportsGitFailures) {
  remote_.push_commit("f", "x\n");
  EXPECT_EQ(git_fetch_all(local_, {}), RepoOutcome::fetched());
  auto status = git_status_read(local_);
  ASSERT_TRUE(status.ok());
  // A fetch moves origin/main but not the local main, hence one commit behind.
  EXPECT_EQ(status->behind, 1u);
  EXPECT_EQ(status->upstream, "origin/main");

  // Moving the bare repository away leaves the clone's address pointing at nothing, so git itself
  // fails. The message is a fixed prefix followed by git's own text.
  fs::rename(remote_.bare, tmp_ / "moved.git");
  RepoOutcome gone = git_fetch_all(local_, {});
  EXPECT_EQ(gone.kind, RepoOutcome::Kind::kFailed);
  EXPECT_TRUE(gone.message.starts_with("git 执行失败：fatal: ")) << gone.message;
}

// Whatever the fetch brought, the status that comes with it is the one a read after it gives.
TEST_F(WorkingCopyTest, FetchWithStatusReadsWhatTheFetchLeft) {
  // These two local changes stay for the whole test and account for one modified and one untracked
  // file in every step.
  write_file(local_ / "README", "edited\n");
  write_file(local_ / "new", "x\n");
  // The branch is fetched before it is deleted on the remote, so local_ keeps a stale origin/gone
  // for the first step to prune.
  git(remote_.work, {"push", "-q", "origin", "HEAD:refs/heads/gone"});
  git(local_, {"fetch", "-q"});
  git(remote_.work, {"push", "-q", "origin", ":refs/heads/gone"});
  struct Step {
    const char* name;
    std::function<void()> before;
    std::uint32_t behind;
  } steps[] = {
      {"a pruned branch", [] {}, 0},
      {"nothing new", [] {}, 0},
      {"two new commits", [&] { remote_.push_commit("a", "1\n"), remote_.push_commit("a", "2\n"); },
       2},
      {"nothing new after them", [] {}, 2},
  };
  // The steps build on each other: nothing is pulled, so the two commits from the third step still
  // count as behind in the fourth.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    FetchedCopy fetched = git_fetch_all_with_status(local_, {});
    EXPECT_EQ(fetched.outcome, RepoOutcome::fetched());
    // Must be an ASSERT: the comparison below dereferences both layers, the optional status and
    // the result in it.
    ASSERT_TRUE(fetched.status && fetched.status->ok());
    auto after = git_status_read(local_);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(**fetched.status, *after);
    EXPECT_EQ(after->behind, step.behind);
    EXPECT_EQ(after->modified, 1u);
    EXPECT_EQ(after->untracked, 1u);
  }
  EXPECT_FALSE(
      testing::git_ok(local_, {"rev-parse", "-q", "--verify", "refs/remotes/origin/gone"}));

  fs::rename(remote_.bare, tmp_ / "moved.git");
  FetchedCopy gone = git_fetch_all_with_status(local_, {});
  EXPECT_EQ(gone.outcome.kind, RepoOutcome::Kind::kFailed);
  ASSERT_TRUE(gone.status && gone.status->ok()) << "a failed fetch still reads the status";
  // The failed fetch left origin/main where it was, so the copy is still two commits behind.
  EXPECT_EQ((*gone.status)->behind, 2u);
  EXPECT_FALSE(git_fetch_all_with_status(tmp_ / "nope", {}).status)
      << "no git for a missing folder";
}

TEST_F(WorkingCopyTest, RemoteUrlFallsBackToTheFirstRemote) {
  EXPECT_EQ(git_remote_url(local_), remote_.url());
  git(local_, {"remote", "rename", "origin", "upstream"});
  // With no remote called origin left, the first one found is used; with none at all the answer
  // below is empty.
  EXPECT_EQ(git_remote_url(local_), remote_.url());
  git(local_, {"remote", "remove", "upstream"});
  EXPECT_EQ(git_remote_url(local_), std::nullopt);
}

TEST_F(WorkingCopyTest, InspectReportsRemoteAndBranch) {
  RepoInspect r = repo_inspect_path(local_);
  EXPECT_TRUE(r.is_repo);
  EXPECT_EQ(r.path, local_.string());
  EXPECT_EQ(r.remote_url, remote_.url());
  EXPECT_EQ(r.branch, "main");
  git(local_, {"checkout", "-q", "--detach"});
  // A detached HEAD has no branch name, so the field is empty rather than holding a commit id.
  EXPECT_EQ(repo_inspect_path(local_).branch, std::nullopt);
  // This folder contains repositories but is not one itself; inspecting does not look further
  // down.
  RepoInspect plain = repo_inspect_path(tmp_.path());
  EXPECT_FALSE(plain.is_repo);
  EXPECT_EQ(plain.remote_url, std::nullopt);
}

TEST(RepoFindAll, WalkRules) {
  testing::TempDir t;
  // An empty .git folder is enough for the finder, so no git runs here.
  auto repo = [&](const fs::path& p) {
    fs::create_directories(p / ".git");
    return p;
  };
  const fs::path root = t / "root";
  const fs::path a = repo(root / "a");
  const fs::path deep4 = repo(root / "x" / "y" / "z" / "four");
  repo(root / "x" / "y" / "z" / "w" / "five");
  repo(root / "node_modules" / "pkg");
  repo(root / ".hidden" / "r");
  repo(root / "a" / "inner");  // inside a found repository: not entered
  const fs::path b = repo(root / "B");
  fs::create_directory_symlink(a, root / "link");
  const auto found = repo_find_all(root, 4);
  // Depth counts from root: x/y/z/four is at level 4 and found, x/y/z/w/five is at level 5 and
  // not. Dependency folders, hidden folders and links are not entered. The order is by bytes, so
  // "B" comes before "a".
  EXPECT_EQ(found, (std::vector<fs::path>{b, a, deep4}));
  // A start folder that is itself a repository is the only result; the one inside it stays out.
  EXPECT_EQ(repo_find_all(a, 4), std::vector<fs::path>{a});
  EXPECT_TRUE(repo_find_all(t / "missing", 4).empty());
}

// Says yes at once and counts the questions, so an unexpected one cannot hang the test but shows
// up in the final check on asked.
class FakePrompt : public HostKeyPrompt {
 public:
  std::variant<bool, std::string> ask(std::string_view) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

TEST_F(WorkingCopyTest, CloneTargetRules) {
  FakePrompt prompt;
  GitAuth auth{nullptr, true, {}};
  EXPECT_EQ(repo_clone(remote_.url(), "relative/x", auth, &prompt),
            RepoOutcome::failed("目标路径必须是绝对路径：relative/x"));
  // The refusal must come before any folder is made, or "relative" would appear in the test's
  // working directory.
  EXPECT_FALSE(fs::exists("relative"));

  const fs::path empty = tmp_ / "empty";
  // An existing folder is an acceptable target as long as it is empty; the nested case below needs
  // its missing parents created.
  fs::create_directories(empty);
  EXPECT_EQ(repo_clone(remote_.url(), empty, auth, &prompt), RepoOutcome::cloned());
  EXPECT_TRUE(fs::exists(empty / "README"));

  const fs::path nested = tmp_ / "a" / "b" / "c";
  EXPECT_EQ(repo_clone(remote_.url(), nested, auth, &prompt), RepoOutcome::cloned());

  // The same remote written differently: linked, git is not run.
  EXPECT_EQ(repo_clone(remote_.url() + ".git/", local_, auth, &prompt).kind,
            RepoOutcome::Kind::kSkipped);
  // The remote's address ends in origin.git. A trailing slash still names the same remote, so the
  // existing clone is linked; the ".git/" added above makes it origin.git.git/, another remote,
  // which is skipped.
  EXPECT_EQ(repo_clone(remote_.url() + "/", local_, auth, &prompt), RepoOutcome::linked());

  write_file(tmp_ / "file", "x");
  // A plain file is reported like a filled folder. The second target is the temporary folder
  // itself, which holds the repositories.
  for (const fs::path& busy : {tmp_ / "file", remote_.work.parent_path()}) {
    SCOPED_TRACE(busy.string());
    EXPECT_EQ(repo_clone(remote_.url(), busy, auth, &prompt),
              RepoOutcome::skipped(SkipReason::kTargetNotEmpty, "目标目录非空：" + busy.string()));
  }
  RepoOutcome bad = repo_clone(remote_.url() + "-missing", tmp_ / "bad", auth, &prompt);
  EXPECT_EQ(bad.kind, RepoOutcome::Kind::kFailed);
  // Every clone here uses a file address, so no host key question may come up.
  EXPECT_EQ(prompt.asked, 0);
}

}  // namespace
}  // namespace qm::gitops
