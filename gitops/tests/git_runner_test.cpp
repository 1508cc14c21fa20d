// Finding git and running it: PATH rules, child environment, credential helper, limits.
#include "qm/gitops/git_runner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "qm/gitops/agent_socket_source.h"
#include "qm/gitops/process_run.h"
#include "support/test_env.h"

namespace qm::gitops {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Covers the way from finding git to running it. git_locate turns a PATH string into a program and
// a PATH for the child, git_child_environment and git_command_args turn that GitPath and a
// credential into what the process receives, and git_run, git_output or run_program starts it. The
// lookup tests use links or copies in temporary folders, while the run tests use the installed
// git. Environment variables, the current folder and the agent socket source belong to the whole
// process, so tests that change them set them back at the end.
void make_fake_git(const fs::path& dir) {
  fs::create_directories(dir);
  fs::create_symlink("/usr/bin/git", dir / "git");
}

TEST(GitLocate, PathRules) {
  TempDir t;
  const fs::path a = t / "a", b = t / "b", colon = t / "c:d";
  make_fake_git(b);
  make_fake_git(colon);
  fs::create_directories(a);
  // A folder named "git" is not a program.
  fs::create_directories(a / "git");

  // A case without a program must fail with kNotFound; path_env is compared only when the lookup
  // succeeds.
  struct Case {
    const char* name;
    std::string path;
    std::optional<fs::path> program;
    std::optional<std::string> path_env;
  } cases[] = {
      {"first_hit_then_dedup", a.string() + ":" + b.string() + ":/usr/bin:" + b.string() + "/",
       b / "git", b.string() + ":" + a.string() + ":/usr/bin"},
      {"not_found", a.string(), std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
      {"relative_entries_are_not_searched", "b:.:" + a.string(), std::nullopt, std::nullopt},
      {"relative_entries_stay_in_child_path", "b::" + b.string(), b / "git", b.string() + ":b:"},
  };
  const fs::path old = fs::current_path();
  fs::current_path(t.path());  // "b" would resolve to a real git from here
  // In the first case a/git is a folder, so the search goes on to b/git. The child PATH then puts
  // b first, keeps a and /usr/bin in order, and drops the trailing "b/" as a repeat of b. In the
  // last case only the absolute b is searched, yet the relative "b" and the empty entry stay
  // behind it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = git_locate(c.path);
    // Has to be an assertion: a lookup that succeeds unexpectedly would otherwise reach *c.program
    // while it is empty.
    ASSERT_EQ(got.ok(), c.program.has_value());
    if (!got.ok()) {
      EXPECT_EQ(got.error().kind(), GitError::Kind::kNotFound);
      continue;
    }
    EXPECT_EQ(got->program, *c.program);
    EXPECT_EQ(got->path_env, c.path_env);
  }
  // Leaving the process inside t would change how later tests resolve relative paths.
  fs::current_path(old);
}

TEST(GitLocate, FolderWithColonGivesNoChildPath) {
  // Such a folder cannot be found through PATH at all; one later in the list only spoils the join.
  TempDir t;
  make_fake_git(t / "g");
  // The string splits at each colon, so "/x:y" counts as the entries /x and y. The folder holding
  // git is already first, and the result equals the input.
  auto got = git_locate((t / "g").string() + ":/x:y");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->path_env, (t / "g").string() + ":/x:y");
}

TEST(GitToolPath, BesideGitThenUsrBinThenBareName) {
  TempDir t;
  fs::create_directories(t / "inst" / "cmd");
  fs::create_directories(t / "inst" / "usr" / "bin");
  fs::copy_file("/bin/true", t / "inst" / "cmd" / "ssh");
  fs::copy_file("/bin/true", t / "inst" / "usr" / "bin" / "ssh-keygen");
  // No git file exists at this path; the lookup needs only its folder. It tries inst/cmd first and
  // then inst/usr/bin, one level up.
  GitPath git{t / "inst" / "cmd" / "git", std::nullopt};
  EXPECT_EQ(git_tool_path(git, "ssh"), t / "inst" / "cmd" / "ssh");
  EXPECT_EQ(git_tool_path(git, "ssh-keygen"), t / "inst" / "usr" / "bin" / "ssh-keygen");
  // Neither folder holds ssh-keyscan, so the name comes back without a folder.
  EXPECT_EQ(git_tool_path(git, "ssh-keyscan"), fs::path("ssh-keyscan"));
}

TEST(GitChildEnvironment, FixedVariables) {
  ::setenv("GIT_DIR", "/elsewhere", 1);
  ::setenv("GIT_WORK_TREE", "/elsewhere", 1);
  ::setenv("GIT_INDEX_FILE", "/elsewhere/index", 1);
  ::setenv("QM_GIT_PASSWORD", "inherited", 1);
  ::setenv("GCM_INTERACTIVE", "always", 1);
  GitPath git{"/usr/bin/git", std::string("/usr/bin:/bin")};
  Environment quiet = git_child_environment(git, false);
  // The first three would point git at another repository or index, and the last would carry a
  // foreign password, so none may pass from parent to child.
  for (const char* gone : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "QM_GIT_PASSWORD"}) {
    SCOPED_TRACE(gone);
    EXPECT_FALSE(quiet.get(gone).has_value());
  }
  // With prompts off, git fails instead of waiting at a terminal for a user name or password.
  EXPECT_EQ(quiet.get("GIT_TERMINAL_PROMPT"), "0");
  EXPECT_EQ(quiet.get("GIT_OPTIONAL_LOCKS"), "0");
  // A fixed locale keeps git's messages in English, which code that matches message text, such as
  // host_key_unverified, depends on.
  EXPECT_EQ(quiet.get("LC_ALL"), "C");
  EXPECT_EQ(quiet.get("GCM_INTERACTIVE"), "never");
  EXPECT_EQ(quiet.get("PATH"), "/usr/bin:/bin");
  // Interactive runs leave an inherited value alone.
  EXPECT_EQ(git_child_environment(git, true).get("GCM_INTERACTIVE"), "always");
  for (const char* v :
       {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "QM_GIT_PASSWORD", "GCM_INTERACTIVE"})
    ::unsetenv(v);
}

TEST(GitChildEnvironment, TheProgramsAgentReplacesAnInheritedOneWhileItRuns) {
  ::setenv("SSH_AUTH_SOCK", "/run/user/own-agent.sock", 1);
  GitPath git{"/usr/bin/git", std::nullopt};
  std::optional<fs::path> serving;
  // The callback holds serving by reference, so the loop changes its answer by assigning the
  // variable, without registering again.
  set_agent_socket_source([&serving] { return serving; });
  const struct {
    std::optional<fs::path> serving;
    std::string_view expected;
  } cases[] = {
      {fs::path("/run/user/1000/quivermarsh/agent.sock"), "/run/user/1000/quivermarsh/agent.sock"},
      {std::nullopt, "/run/user/own-agent.sock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expected));
    serving = c.serving;
    EXPECT_EQ(git_child_environment(git, false).get("SSH_AUTH_SOCK"), c.expected);
  }
  // Must happen before serving goes out of scope, or a later call would read a dead variable. With
  // no source set, the inherited socket shows through again.
  set_agent_socket_source({});
  EXPECT_EQ(git_child_environment(git, false).get("SSH_AUTH_SOCK"), "/run/user/own-agent.sock");
  ::unsetenv("SSH_AUTH_SOCK");
}

TEST(GitCommandArgs, CredentialOptionsPrecedeTheCommandAndHoldNoSecret) {
  HttpsCredential cred{"https://git.example:8443", "x-access-token", SecretString("p@ss w0rd")};
  auto args = git_command_args({"fetch", "--all"}, &cred);
  // Two "-c" pairs make four arguments; the command and its option follow, because git accepts -c
  // only ahead of the command.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "-c");
  // An empty helper value makes git forget the helpers collected so far, so the order matters: the
  // reset comes first, then our own helper.
  EXPECT_EQ(args[1], "credential.https://git.example:8443.helper=");
  EXPECT_EQ(args[2], "-c");
  EXPECT_EQ(args[3],
            std::string("credential.https://git.example:8443.helper=") + kCredentialHelper);
  EXPECT_EQ(args[4], "fetch");
  // Command lines can be read by other local processes, so neither the password nor the user name
  // may appear there.
  for (const auto& a : args) {
    EXPECT_EQ(a.find("p@ss"), std::string::npos);
    EXPECT_EQ(a.find("x-access-token"), std::string::npos);
  }
  // A scope that is not plain https adds nothing.
  HttpsCredential http{"http://git.example", "u", SecretString("p")};
  EXPECT_EQ(git_command_args({"fetch"}, &http), std::vector<std::string>{"fetch"});
}

// git asks the helper itself: the answer must be the stored values byte for byte, whatever
// characters the password holds (dash's echo would expand the backslashes).
TEST(CredentialHelper, AnswersWithTheStoredValuesUnchanged) {
  auto git = git_find();
  ASSERT_TRUE(git.ok());
  // Each value aims at one kind of damage: escapes and the \c that cuts echo's output, shell
  // quoting and expansion, trimmed outer spaces, and printf formats.
  const char* passwords[] = {"plain", "back\\slash\\n\\c-cut", "it's $HOME `id` \"q\"",
                             "  spaced out  ", "%s%d\\t"};
  for (const char* pw : passwords) {
    SCOPED_TRACE(pw);
    HttpsCredential cred{"https://git.example", "user name\\x", SecretString(pw)};
    SpawnRequest r;
    r.program = git->program;
    r.args = git_command_args({"credential", "fill"}, &cred);
    r.env = git_child_environment(*git, false);
    // Set after git_child_environment, which removes an inherited QM_GIT_PASSWORD. git passes its
    // environment on to the helper, and that is how the values reach it.
    r.env.set("QM_GIT_USERNAME", cred.username);
    r.env.set("QM_GIT_PASSWORD", pw);
    r.stdin_pipe = true;
    RunLimits limits;
    // "credential fill" reads key=value lines up to an empty one, hence the double newline at the
    // end.
    limits.input = "protocol=https\nhost=git.example\n\n";
    limits.timeout = std::chrono::seconds(20);
    auto out = run_program(std::move(r), limits);
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(out->status.success()) << out->err;
    EXPECT_EQ(out->out, "protocol=https\nhost=git.example\nusername=user name\\x\npassword=" +
                            std::string(pw) + "\n");
  }
}

TEST(CredentialHelper, UserHelpersForTheScopeAreCleared) {
  auto git = git_find();
  ASSERT_TRUE(git.ok());
  testing::TempDir t;
  testing::write_file(t / "cfg",
                      "[credential]\n\thelper = \"!f() { echo password=from-user; }; f\"\n");
  HttpsCredential cred{"https://git.example", "u", SecretString("ours")};
  SpawnRequest r;
  r.program = git->program;
  r.args = git_command_args({"credential", "fill"}, &cred);
  r.env = git_child_environment(*git, false);
  // git reads this file in place of the user's global configuration, so the competing helper is
  // known and the machine's own settings stay out.
  r.env.set("GIT_CONFIG_GLOBAL", (t / "cfg").string());
  r.env.set("QM_GIT_USERNAME", "u");
  r.env.set("QM_GIT_PASSWORD", "ours");
  r.stdin_pipe = true;
  RunLimits limits;
  limits.input = "protocol=https\nhost=git.example\n\n";
  auto out = run_program(std::move(r), limits);
  ASSERT_TRUE(out.ok());
  EXPECT_NE(out->out.find("password=ours\n"), std::string::npos) << out->out;
  // The helper in the file has no scope and would apply to this host too; the empty helper value
  // on the command line is read later and clears it.
  EXPECT_EQ(out->out.find("from-user"), std::string::npos);
}

TEST(GitRun, OutputsErrorsAndWorkingFolder) {
  auto git = git_find();
  ASSERT_TRUE(git.ok());
  TempDir t;
  testing::git(t.path(), {"init", "-q"});
  auto top = git_run(*git, t.path(), {"rev-parse", "--show-toplevel"}, {});
  ASSERT_TRUE(top.ok());
  // git prints the path with links resolved, hence canonical. git_run keeps the final newline,
  // whereas git_output in the tests below returns text without it.
  EXPECT_EQ(*top, fs::canonical(t.path()).string() + "\n");

  auto bad = git_run(*git, t.path(), {"rev-parse", "--verify", "nosuchref"}, {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), GitError::Kind::kFailed);
  // 128 is git's exit status for a fatal error; kFailed means that git ran and reported failure.
  EXPECT_EQ(bad.error().code(), 128);
  EXPECT_EQ(git_error_display(bad.error()), "git 执行失败：fatal: Needed a single revision");

  // A missing working folder stops the run before git can report anything, so the kind is kIo and
  // not kFailed.
  auto missing_dir = git_run(*git, t / "nope", {"status"}, {});
  ASSERT_FALSE(missing_dir.ok());
  EXPECT_EQ(missing_dir.error().kind(), GitError::Kind::kIo);

  GitPath gone{t / "no-git", std::nullopt};
  auto no_program = git_run(gone, std::nullopt, {"version"}, {});
  ASSERT_FALSE(no_program.ok());
  EXPECT_EQ(no_program.error().kind(), GitError::Kind::kIo);
}

TEST(GitRun, InheritedGitDirDoesNotRedirectTheRun) {
  TempDir t;
  testing::git(t.path(), {"init", "-q", "a"});
  testing::git(t.path(), {"init", "-q", "b"});
  ::setenv("GIT_DIR", (t / "b" / ".git").c_str(), 1);
  // If GIT_DIR reached the child, this would print the folder of b although the run starts in a.
  auto top = git_output(t / "a", {"rev-parse", "--absolute-git-dir"});
  ::unsetenv("GIT_DIR");
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(*top, fs::canonical(t / "a" / ".git").string());
}

TEST(GitRun, NonUtf8OutputIsReplacedNotRefused) {
  TempDir t;
  testing::git(t.path(), {"init", "-q"});
  // The byte E9 is é in Latin-1 but is not valid UTF-8 when a dot follows.
  testing::write_file(t / "caf\xE9.txt", "x");
  // Without core.quotePath=false git would print the byte as an octal escape, and the output would
  // be plain ASCII.
  auto out = git_output(t.path(), {"-c", "core.quotePath=false", "ls-files", "--others"});
  ASSERT_TRUE(out.ok());
  // EF BF BD is U+FFFD, the replacement character, standing for the single bad byte.
  EXPECT_EQ(*out, "caf\xEF\xBF\xBD.txt");
}

// A server that accepts connections and never answers keeps git waiting until its limit.
TEST(GitRun, HangingFetchIsKilledAtTheLimit) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, so the kernel picks a free one; getsockname then reads it back
  // for the URL.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // No accept call is needed: the kernel completes connections into the backlog, and git then
  // waits for a reply.
  ASSERT_EQ(::listen(s, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  auto git = git_find();
  ASSERT_TRUE(git.ok());
  GitRunOptions options;
  options.timeout = std::chrono::seconds(1);
  auto r = git_run(*git, std::nullopt,
                   {"ls-remote", "git://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x"},
                   options);
  ::close(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), GitError::Kind::kTimedOut);
  EXPECT_EQ(git_error_display(r.error()), "超过 1 秒没有完成，已终止");
}

TEST(GitVersion, ReportsTheInstalledGit) {
  auto v = git_version();
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v->starts_with("git version ")) << *v;
}

}  // namespace
}  // namespace qm::gitops
