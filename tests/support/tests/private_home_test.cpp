// The private home every test runs in, seen as OpenSSH sees it, and the watch that fails a test
// which changed the account's real ~/.ssh or repositories' root.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qm/testing/account_home_watch.h"
#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Asks the password database and not HOME, since the two can differ and the database is what the
// private home replaces.
std::string password_database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The home OpenSSH's client takes for this account: %d in a path of its configuration.
std::string ssh_home(const std::vector<std::string>& env = {}) {
  // -G prints the resolved configuration without connecting, and "-F none" keeps configuration
  // files out of it, so the path printed depends on nothing but what %d expands to.
  const ProgramRun run =
      run_program({"ssh", "-G", "-F", "none", "-o", "UserKnownHostsFile=%d/known", "host"}, env);
  // ssh -G prints option names in lower case, whatever their spelling on the command line.
  const std::string key = "userknownhostsfile ";
  const std::size_t at = run.out.find(key);
  if (at == std::string::npos)
    return "";
  const std::size_t end = run.out.find('\n', at);
  const std::string file = run.out.substr(at + key.size(), end - at - key.size());
  // Drops the file name again: "/tmp/h/known" gives "/tmp/h".
  return fs::path(file).parent_path().string();
}

TEST(PrivateHome, TheAccountsHomeIsAFreshFolderForThisProgramAndThePeersItStarts) {
  const char* account = std::getenv("QM_TEST_ACCOUNT_HOME");
  ASSERT_NE(account, nullptr);
  const std::string home = password_database_home();
  EXPECT_NE(home, account);
  EXPECT_EQ(home, std::getenv("HOME"));
  struct stat info {};
  ASSERT_EQ(::stat(home.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::getuid());
  // The mask leaves out the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_TRUE(program_on_path("ssh"));
  // HOME does not move OpenSSH's home; the password database does.
  EXPECT_EQ(ssh_home({"HOME=/nonexistent"}), home);
}

// The launcher is run here as if from outside: it takes this program's private home for the
// account's, so what it guards is a folder of this test.
std::vector<std::string> as_outside() {
  // These override the two variables by which enter_private_home recognises a home it is already
  // in; otherwise the launcher would stay in this program's home.
  return {"QM_TEST_ACCOUNT_HOME=", "QM_TEST_PRIVATE_HOME="};
}

TEST(PrivateHomeLauncher, RunsTheCommandInAHomeOfItsOwnAndPassesOnItsExitStatus) {
  const std::string outer = password_database_home();
  // The script makes folders under ~, which must land in the launcher's new home and leave the
  // outer one alone. Its status 3 differs from the launcher's own 1 and 2 and from 127 for a
  // program that cannot be started.
  const ProgramRun run = run_program(
      {QM_PRIVATE_HOME_PROGRAM, "sh", "-c",
       "ssh -G -F none -o UserKnownHostsFile=%d/known host | grep -i userknownhostsfile; "
       "mkdir -p ~/.ssh ~/code/group/repo; exit 3"},
      as_outside());
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.out.find(outer), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/known"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(fs::path(outer) / ".ssh"));
}

// The launcher sets QM_TEST_ACCOUNT_HOME to the home it found, which here is this program's
// private one, so each script writes straight into a guarded folder. The scripts themselves
// succeed; the status 1 comes from the launcher's check.
TEST(PrivateHomeLauncher, FailsACommandThatChangedTheAccountsRealFolders) {
  const std::string outer = password_database_home();
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"ssh_folder_made", "mkdir \"$QM_TEST_ACCOUNT_HOME/.ssh\""},
      {"clone_in_repositories_root", "mkdir -p \"$QM_TEST_ACCOUNT_HOME/code/group/repo\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run =
        run_program({QM_PRIVATE_HOME_PROGRAM, "sh", "-c", c.script}, as_outside());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("the account's real " + outer), std::string::npos) << run.err;
    // Both folders go before the next case, so that its watch starts without them and a leftover
    // cannot count as its change.
    std::error_code ignored;
    fs::remove_all(fs::path(outer) / ".ssh", ignored);
    fs::remove_all(fs::path(outer) / "code", ignored);
  }
}

// Each case prepares a home, starts the watch, makes one change and compares the folders reported.
TEST(AccountHomeWatch, NoticesEveryChangeToTheSshFolderAndTheRepositoriesRoot) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& home)> before;
    std::function<void(const fs::path& home)> change;
    // Names relative to the home; the test puts the home in front because changed() answers with
    // full paths. The order counts too, with ".ssh" before "code".
    std::vector<std::string> changed;
  };
  const auto nothing = [](const fs::path&) {};
  const auto with_ssh = [](const fs::path& home) {
    // Has the same length as the "Host b" text written by a later case, so a watch that compared
    // only sizes would miss that rewrite.
    write_file(home / ".ssh" / "config", "Host a\n");
    write_file(home / ".ssh" / "known_hosts", "a ssh-ed25519 AAAA\n");
  };
  const auto with_clone = [](const fs::path& home) {
    fs::create_directories(home / "code" / "group" / "repo" / ".git");
  };
  const Case cases[] = {
      {"nothing_done", with_ssh, nothing, {}},
      {"elsewhere_in_home",
       with_ssh,
       [](const fs::path& home) { write_file(home / ".config" / "x", "y"); },
       {}},
      {"ssh_folder_made",
       nothing,
       [](const fs::path& home) { fs::create_directory(home / ".ssh"); },
       {".ssh"}},
      {"config_rewritten_same_size",
       with_ssh,
       [](const fs::path& home) { write_file(home / ".ssh" / "config", "Host b\n"); },
       {".ssh"}},
      {"config_moved_aside",
       with_ssh,
       [](const fs::path& home) {
         // The contents stay the same; only a name in the folder changes.
         fs::rename(home / ".ssh" / "config", home / ".ssh" / "config.bak");
       },
       {".ssh"}},
      {"key_permissions",
       with_ssh,
       [](const fs::path& home) {
         // Neither contents nor names change here, so the watch has to look at permissions too.
         fs::permissions(home / ".ssh" / "known_hosts", fs::perms::owner_read);
       },
       {".ssh"}},
      {"repositories_root_made",
       nothing,
       [](const fs::path& home) { fs::create_directory(home / "code"); },
       {"code"}},
      {"clone_in_a_group",
       with_clone,
       [](const fs::path& home) { fs::create_directory(home / "code" / "group" / "other"); },
       {"code"}},
      {"both",
       nothing,
       [&](const fs::path& home) {
         // The preparing lambdas serve as the change here; the capture by reference holds because
         // they outlive the table.
         with_ssh(home);
         with_clone(home);
       },
       {".ssh", "code"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home("watched-home");
    c.before(home.path());
    // Made after the preparation, which would otherwise be reported as a change.
    const AccountHomeWatch watch(home.path());
    c.change(home.path());
    std::vector<std::string> expected;
    for (const std::string& name : c.changed)
      expected.push_back((home / name).string());
    // An empty list is a result too: the first two cases fail if the watch reports anything.
    EXPECT_EQ(watch.changed(), expected);
  }
}

}  // namespace
}  // namespace qm::test
