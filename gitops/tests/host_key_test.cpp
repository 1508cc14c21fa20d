// SSH host-key check: reading SSH addresses, the scan pipeline with canned and real OpenSSH
// programs, known_hosts appends, and the host-key failure test.
#include "qm/gitops/host_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_env.h"

namespace qm::gitops {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Checks the steps behind accepting an SSH host key, from reading an address to writing
// known_hosts. ssh_target_parse takes host and port from a URL; host_key_scan resolves them with
// ssh -G, collects keys with ssh-keyscan and gets fingerprints from ssh-keygen; known_hosts_append
// stores the resulting lines. host_key_unverified tells from a git error whether the key is merely
// unknown. ScanTest puts scripts in place of ssh and ssh-keyscan, so its cases need no server.
TEST(SshTargetParse, Table) {
  struct Case {
    const char* url;
    // Empty when the address is refused. Inside a target, an empty port means that the URL named
    // none, which differs from an explicit port 0.
    std::optional<SshTarget> want;
  } cases[] = {
      {"git@example-host:team/app.git", SshTarget{"example-host", std::nullopt}},
      {"ssh://git@example-host:2222/team/app.git", SshTarget{"example-host", 2222}},
      {"SSH://example-host/x", SshTarget{"example-host", std::nullopt}},
      {"  ssh://u@v@host:+22/x  ", SshTarget{"host", 22}},
      {"ssh://[::1]:2200/x", SshTarget{"::1", 2200}},
      {"ssh://[::1]/x", SshTarget{"::1", std::nullopt}},
      {"ssh://host:0/x", SshTarget{"host", 0}},
      {"ssh://host", SshTarget{"host", std::nullopt}},
      {"ssh://[::1]x/x", std::nullopt},
      {"ssh://[::1/x", std::nullopt},
      {"ssh://[::1]:/x", std::nullopt},
      {"ssh://example-host:/x", std::nullopt},
      {"ssh://example-host:+/x", std::nullopt},
      {"ssh://example-host:-1/x", std::nullopt},
      {"ssh://example-host:70000/x", std::nullopt},
      {"git+ssh://example-host/x", std::nullopt},
      {"https://example-host/x", std::nullopt},
      {"C:\\repos\\app", std::nullopt},
      {"a:b", std::nullopt},
      {"dir/x:y", std::nullopt},
      {"dir\\x:y", std::nullopt},
      {"git@-oProxyCommand=evil:x", std::nullopt},
      {"ssh://-oProxyCommand=evil/x", std::nullopt},
      {"ssh://ho st/x", std::nullopt},
      {"ssh://ho\x01st/x", std::nullopt},
      {"ho\xC2\xA0st:x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ssh_target_parse(c.url), c.want);
  }
}

TEST(SshConfigValue, FirstExactKey) {
  // The first hostname line wins, and both its doubled space and the carriage return must vanish
  // from the value.
  const char* out = "user git\nhostname  real.example \r\nhostname second\nport 2222\nnospace\n";
  EXPECT_EQ(ssh_config_value(out, "hostname"), "real.example");
  EXPECT_EQ(ssh_config_value(out, "port"), "2222");
  // Keys are matched by exact case; ssh -G prints them in lower case.
  EXPECT_EQ(ssh_config_value(out, "HostName"), std::nullopt);
  EXPECT_EQ(ssh_config_value(out, "nospace"), std::nullopt);
}

TEST(SshToolError, ProgramContextAndFirstLine) {
  // The first line that is not blank is used, with its outer spaces removed.
  EXPECT_EQ(ssh_tool_error("/usr/bin/ssh", "\n  bad option  \nsecond\n", "无法读取 SSH 主机配置"),
            "/usr/bin/ssh：无法读取 SSH 主机配置：bad option");
  // With no error text the message ends after the context, without a dangling colon.
  EXPECT_EQ(ssh_tool_error("/usr/bin/ssh", "", "ctx"), "/usr/bin/ssh：ctx");
}

TEST(HostKeyUnverified, Table) {
  struct Case {
    const char* name;
    GitError error;
    // True only for an unknown key. A changed key also ends with "Host key verification failed",
    // so that phrase alone is not enough: the warning text has to rule it out, or the user could
    // be asked to trust a replaced key.
    bool want;
  } cases[] = {
      {"unknown_key", GitError::failed("Host key verification failed.\nfatal: x\n", 128), true},
      {"any_case", GitError::failed("HOST KEY VERIFICATION FAILED", 128), true},
      {"changed_key",
       GitError::failed("@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @\nHost key "
                        "verification failed.\n",
                        128),
       false},
      {"changed_key_other_words",
       GitError::failed("Host key for h has changed and you have requested strict checking.\n"
                        "Host key verification failed.\n",
                        255),
       false},
      {"other_failure", GitError::failed("fatal: repository not found", 128), false},
      {"timed_out", GitError::timed_out(std::chrono::seconds(5)), false},
      {"not_found", GitError::not_found(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host_key_unverified(c.error), c.want);
  }
}

TEST(GitHostKind, Names) {
  EXPECT_EQ(git_host_kind("GitHub"), GitHost::kGitHub);
  EXPECT_EQ(git_host_kind("GITHUB"), GitHost::kGitHub);
  EXPECT_EQ(git_host_kind("gitlab"), GitHost::kGitLab);
  EXPECT_EQ(git_host_kind("Gitee"), GitHost::kGitee);
  // The whole name must match; only letter case is ignored, and spaces are not trimmed.
  for (const char* none : {" github", "github-enterprise", "", "gitea"}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(git_host_kind(none), std::nullopt);
  }
}

// Canned ssh and ssh-keyscan scripts around the real ssh-keygen.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::git({}, {"--version"});
    key_ = make_key("k1");
  }

  // Creates a real ed25519 pair, since ssh-keygen must later be able to compute a fingerprint from
  // it.
  std::string make_key(const std::string& name) {
    const fs::path f = tmp_ / name;
    EXPECT_TRUE(run_ok({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", f.string()}));
    auto fields = read_file(f.string() + ".pub");
    // "ssh-ed25519 AAAA... comment"
    return fields.substr(0, fields.find(' ', 12));
  }

  // Arguments are wrapped in single quotes for the shell, so they must not contain one themselves.
  bool run_ok(std::vector<std::string> args) {
    std::string cmd;
    for (auto& a : args)
      cmd += "'" + a + "' ";
    return std::system((cmd + ">/dev/null 2>&1").c_str()) == 0;
  }

  fs::path script(const std::string& name, const std::string& body) {
    const fs::path p = tmp_ / name;
    write_file(p, "#!/bin/sh\n" + body);
    // Without execute permission the script could not be started as a program.
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }

  // Both scripts save their arguments, print the prepared text and also write a line to stderr,
  // which a successful scan must ignore and a failed one must quote. ssh_exit affects only ssh;
  // the keyscan script ends with status 0. Each call overwrites the files of the one before.
  SshTools tools(const std::string& ssh_out, const std::string& keyscan_out, int ssh_exit = 0) {
    write_file(tmp_ / "ssh.out", ssh_out);
    write_file(tmp_ / "keyscan.out", keyscan_out);
    return SshTools{
        script("ssh", "echo \"$@\" > '" + (tmp_ / "ssh.args").string() + "'\ncat '" +
                          (tmp_ / "ssh.out").string() + "'\necho 'config trouble' >&2\nexit " +
                          std::to_string(ssh_exit) + "\n"),
        script("ssh-keyscan", "echo \"$@\" > '" + (tmp_ / "keyscan.args").string() + "'\ncat '" +
                                  (tmp_ / "keyscan.out").string() + "'\necho 'no route' >&2\n"),
        "ssh-keygen"};
  }

  TempDir tmp_;
  // Key type and body, without host or comment, ready to be put behind a host pattern.
  std::string key_;
};

TEST_F(ScanTest, PortAndNamesFollowTheConfiguration) {
  struct Case {
    const char* name;
    const char* url;
    std::string ssh_out;
    const char* ssh_args;
    // Port 22 leaves the bare name, while another port gives "[real.example]:2222". The label
    // shows the port in both situations and puts brackets around an IPv6 address.
    std::string pattern;
    std::string label;
  } cases[] = {
      // OpenSSH looks keys up under the configured HostName, so that is the name written.
      {"hostname_on_22", "git@gh:team/app.git", "hostname real.example\nport 22\n", "-G gh",
       "real.example", "real.example:22"},
      {"port_in_url", "ssh://git@gh:2222/x", "hostname real.example\nport 2222\n", "-G -p 2222 gh",
       "[real.example]:2222", "real.example:2222"},
      {"alias_wins", "git@gh:x", "hostname real.example\nport 22\nhostkeyalias keyname\n", "-G gh",
       "keyname", "keyname:22"},
      {"unsafe_alias_ignored", "git@gh:x", "hostname real.example\nport 22\nhostkeyalias -bad\n",
       "-G gh", "real.example", "real.example:22"},
      {"ipv6_on_22", "ssh://[::1]/x", "hostname ::1\nport 22\n", "-G ::1", "::1", "[::1]:22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The banner, the blank line and the short line must be skipped. From the key line only type
    // and body survive: the trailing comment goes, and the pattern replaces the host.
    const std::string keyscan =
        "# real.example:22 SSH-2.0-OpenSSH_9.2\n\nshort line\n"
        "real.example " +
        key_ + " trailing comment\n";
    auto scan = host_key_scan(c.url, tools(c.ssh_out, keyscan));
    ASSERT_TRUE(scan.ok()) << scan.error().message;
    EXPECT_EQ(read_file(tmp_ / "ssh.args"), std::string(c.ssh_args) + "\n");
    EXPECT_EQ(scan->lines, std::vector<std::string>{c.pattern + " " + key_});
    EXPECT_EQ(scan->host_label, c.label);
    ASSERT_EQ(scan->fingerprints.size(), 1u);
    EXPECT_TRUE(scan->fingerprints[0].starts_with("ED25519  SHA256:")) << scan->fingerprints[0];
  }
  // The file holds the arguments of the last case, ipv6_on_22. The address goes to ssh-keyscan
  // without brackets, with the port that ssh reported.
  EXPECT_EQ(read_file(tmp_ / "keyscan.args"), "-T 8 -p 22 ::1\n");
}

TEST_F(ScanTest, FailuresGiveTheirTexts) {
  const fs::path tmp = tmp_.path();
  // A usable key in the configuration cases ensures that the failure comes from the host name or
  // port, not from a lack of keys.
  const std::string good_key = "real.example " + key_ + "\n";
  struct Case {
    const char* name;
    const char* url;
    std::string ssh_out;
    std::string keyscan_out;
    int ssh_exit;
    std::string want;
  } cases[] = {
      {"not_ssh", "https://host/x", "", "", 0, "只有 SSH 地址需要确认主机密钥"},
      {"ssh_failed", "git@gh:x", "", "", 255,
       (tmp / "ssh").string() + "：无法读取 SSH 主机配置：config trouble"},
      {"no_hostname", "git@gh:x", "port 22\n", good_key, 0, "SSH 配置里没有有效的主机名"},
      {"option_hostname", "git@gh:x", "hostname -oProxyCommand=x\nport 22\n", good_key, 0,
       "SSH 配置里没有有效的主机名"},
      {"no_port", "git@gh:x", "hostname h\nport none\n", good_key, 0, "SSH 配置里没有有效的端口"},
      {"no_keys", "git@gh:x", "hostname h\nport 22\n", "# only a banner\n", 0,
       (tmp / "ssh-keyscan").string() + "：无法获取 h 的 SSH 主机密钥：no route"},
      {"unreadable_key", "git@gh:x", "hostname h\nport 22\n", "h ssh-ed25519 AAAAnotakey\n", 0,
       "ssh-keygen：无法计算主机密钥指纹"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In no_keys the keyscan script exits with 0, so the error comes from finding no key line, and
    // its stderr text gives the reason.
    auto scan = host_key_scan(c.url, tools(c.ssh_out, c.keyscan_out, c.ssh_exit));
    ASSERT_FALSE(scan.ok());
    // Only the start is compared, because a tool may add words of its own, as the real ssh-keygen
    // can for the unreadable key.
    EXPECT_TRUE(scan.error().message.starts_with(c.want)) << scan.error().message;
  }
  SshTools missing{tmp / "no-ssh", "ssh-keyscan", "ssh-keygen"};
  auto scan = host_key_scan("git@gh:x", missing);
  ASSERT_FALSE(scan.ok());
  // The system's own error text stands between the two checked ends and is left open.
  EXPECT_TRUE(scan.error().message.starts_with("无法运行 " + (tmp / "no-ssh").string() + "："));
  EXPECT_TRUE(scan.error().message.ends_with("。请确认已安装 OpenSSH 客户端"));
}

TEST(KnownHostsAppend, OnlyNewLinesAreAppended) {
  TempDir t;
  // The ed25519 line appears twice on purpose: repeats within one scan must be written once.
  HostKeyScan scan{"h:22",
                   {"ED25519  SHA256:x"},
                   {"h ssh-ed25519 AAA1", "h ssh-ed25519 AAA1", "h ssh-rsa BBB2"}};
  struct Case {
    const char* name;
    // Empty means that the file, and for that case its folder too, does not exist yet.
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"missing_file", std::nullopt, "h ssh-ed25519 AAA1\nh ssh-rsa BBB2\n"},
      {"no_final_newline", "other key", "other key\nh ssh-ed25519 AAA1\nh ssh-rsa BBB2\n"},
      {"one_present_with_blanks", "  h ssh-rsa BBB2 \r\n",
       "  h ssh-rsa BBB2 \r\nh ssh-ed25519 AAA1\n"},
      // Another pattern for the same key is not the same line.
      {"other_pattern", "h,alias ssh-ed25519 AAA1\n",
       "h,alias ssh-ed25519 AAA1\nh ssh-ed25519 AAA1\nh ssh-rsa BBB2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = t / c.name / ".ssh" / "known_hosts";
    if (c.before)
      write_file(file, *c.before);
    // Existing text is kept byte for byte. "other key" has no final newline, so one is added
    // first; otherwise the new entry would merge with it. For the comparison, outer blanks and the
    // carriage return do not count, so the padded rsa line is found as present.
    ASSERT_TRUE(known_hosts_append(scan, file).ok());
    EXPECT_EQ(read_file(file), c.after);
  }
  struct stat st {};
  ASSERT_EQ(::stat((t / "missing_file" / ".ssh").c_str(), &st), 0);
  // In this case the append had to create .ssh itself, and only the owner may have access to it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KnownHostsAppend, NothingNewLeavesTheFileUntouched) {
  TempDir t;
  const fs::path file = t / "known_hosts";
  // The order differs from the scan's and the final newline is missing; neither is a reason to
  // write.
  write_file(file, "h ssh-ed25519 AAA1\nh ssh-rsa BBB2");
  const auto before = fs::last_write_time(file);
  // Moving the time back an hour makes a rewrite visible even if it happened within the same clock
  // tick.
  fs::last_write_time(file, before - std::chrono::hours(1));
  HostKeyScan scan{"h:22", {"x"}, {"h ssh-rsa BBB2", "h ssh-ed25519 AAA1"}};
  ASSERT_TRUE(known_hosts_append(scan, file).ok());
  EXPECT_EQ(fs::last_write_time(file), before - std::chrono::hours(1));
  EXPECT_EQ(read_file(file), "h ssh-ed25519 AAA1\nh ssh-rsa BBB2");
}

TEST(KnownHostsAppend, ReadFailuresWriteNothing) {
  TempDir t;
  HostKeyScan scan{"h:22", {"x"}, {"h ssh-ed25519 AAA1"}};
  const fs::path bad = t / "latin1";
  // A lone E9 byte is not valid UTF-8, so the text cannot be read and compared; the append must
  // stop before changing anything.
  write_file(bad, "caf\xE9 ssh-rsa X\n");
  auto r = known_hosts_append(scan, bad);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("无法读取 " + bad.string() + "："));
  EXPECT_EQ(read_file(bad), "caf\xE9 ssh-rsa X\n");

  // A folder in place of the file exists but cannot be read, which must be an error and not be
  // treated like a missing file.
  fs::create_directories(t / "dir");
  auto d = known_hosts_append(scan, t / "dir");
  ASSERT_FALSE(d.ok());
  EXPECT_TRUE(d.error().message.starts_with("无法读取 ")) << d.error().message;
}

}  // namespace
}  // namespace qm::gitops
