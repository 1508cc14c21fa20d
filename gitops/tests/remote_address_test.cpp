// Remote addresses, identity keys, credential scopes and clone-folder names.
#include "qm/gitops/remote_address.h"

#include <gtest/gtest.h>

namespace qm::gitops {
namespace {

TEST(RemoteLocationParse, Table) {
  struct Case {
    const char* name;
    const char* address;
    // A nullopt means the address names no repository on a host, as for local paths, drive
    // letters, file URLs or an empty path.
    std::optional<RemoteLocation> want;
  } cases[] = {
      {"scp_with_user", "git@GitHub.com:Team/App.git", RemoteLocation{"github.com", "Team/App"}},
      {"ssh_with_port", "ssh://git@github.com:2222/Team/App.git/",
       RemoteLocation{"github.com", "Team/App"}},
      {"https_with_user", " https://bob@GITHUB.com/Team/App.git ",
       RemoteLocation{"github.com", "Team/App"}},
      {"nested_group", "https://gitlab.com/a/b/c", RemoteLocation{"gitlab.com", "a/b/c"}},
      {"unicode_host", "https://ÄBC.example/x", RemoteLocation{"äbc.example", "x"}},
      {"windows_drive", "C:\\repos\\app", std::nullopt},
      {"file_url", "FILE:///srv/repo.git", std::nullopt},
      {"https_without_path", "https://github.com", std::nullopt},
      {"https_only_slash", "https://github.com/", std::nullopt},
      {"slash_before_colon", "dir/x:y", std::nullopt},
      {"local_path", "/srv/repo.git", std::nullopt},
      {"only_git_suffix", "host:.git", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remote_location_parse(c.address), c.want);
  }
}

TEST(RemoteUrlKey, SameRepositoryAcrossForms) {
  const char* forms[] = {"git@github.com:Team/App.git", "ssh://git@github.com:22/team/app",
                         "https://user@GitHub.com/Team/App.git", "https://github.com/team/app/"};
  // Each form meets each other one in both orders, and itself, so the comparison is also checked
  // to be symmetric.
  for (const char* a : forms) {
    for (const char* b : forms) {
      SCOPED_TRACE(std::string(a) + " vs " + b);
      // The forms differ in letter case of the path too, which the parse keeps; the comparison has
      // to ignore it.
      EXPECT_TRUE(remote_url_same(a, b));
    }
  }
  // One path is the beginning of the other, so a prefix match would wrongly join them.
  EXPECT_FALSE(remote_url_same("git@github.com:team/app", "git@github.com:team/app2"));
}

TEST(RemoteUrlKey, FallbackForUnparsable) {
  // The parse refuses these addresses, so the key is the cleaned and lower-cased text. The final
  // backslash has to go first, or ".git" would not be at the end and would stay.
  EXPECT_EQ(remote_url_key("C:\\Repos\\App.git\\"), "c:\\repos\\app");
  EXPECT_EQ(remote_url_key("file:///SRV/Repo.git"), "file:///srv/repo");
  EXPECT_EQ(remote_url_key(".git"), "");
  EXPECT_EQ(remote_url_key("x.git"), "x");
  // A host without a path has no location either and takes the same fallback.
  EXPECT_EQ(remote_url_key("https://GitHub.com"), "https://github.com");
}

TEST(RemoteRepoNameOwner, Segments) {
  RemoteLocation nested{"gitlab.com", "a/b/c"};
  EXPECT_EQ(remote_repo_name(nested), "c");
  // The last segment is the name and all before it the owner, so nested groups stay whole: "a/b/c"
  // splits into "a/b" and "c".
  EXPECT_EQ(remote_repo_owner(nested), "a/b");
  RemoteLocation flat{"h", "solo"};
  EXPECT_EQ(remote_repo_name(flat), "solo");
  // A path of one segment has no owner, and the name must not be repeated here.
  EXPECT_EQ(remote_repo_owner(flat), "");
}

TEST(RepoCredentialUrl, HttpsOnlyAndHostWithPort) {
  struct Case {
    const char* address;
    std::optional<std::string> want;
  } cases[] = {
      {"https://user:pw@Git.Example:8443/team/app.git", "https://git.example:8443"},
      {"HTTPS://github.com/x", "https://github.com"},
      {"https://github.com", "https://github.com"},
      // A token must not travel in clear over plain http.
      {"http://github.com/x", std::nullopt},
      {"git@github.com:x/y", std::nullopt},
      {"ssh://github.com/x", std::nullopt},
      {"https://a=b.example/x", std::nullopt},
      {"https://a\x01.example/x", std::nullopt},
      {"https:///x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(repo_credential_url(c.address), c.want);
  }
}

TEST(DirNameSanitize, Table) {
  struct Case {
    const char* in;
    // The name to use, or nullopt when trimming leaves nothing, as for "..".
    std::optional<std::string> want;
  } cases[] = {
      {"app:v2?", "app_v2_"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"name..  ", "name"},
      {"a . ", "a"},
      {"  spaced  ", "spaced"},
      {"a\tb\x7f"
       "c",
       "a_b_c"},
      {"\xC2\x85x", "_x"},
      {"中文 名", "中文 名"},
      {"<a|b>\"*\\/", "_a_b_____"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Each forbidden character becomes one underscore, counted in characters and not bytes:
    // \xC2\x85 is a single control character in UTF-8 and gives one. Trailing dots and blanks are
    // cut in any mix, so "a . " becomes "a".
    EXPECT_EQ(dir_name_sanitize(c.in), c.want);
  }
}

TEST(PathJoinSanitized, StaysInsideTheBase) {
  // Slash and backslash both separate, and "." and ".." segments are dropped, not resolved. That
  // is why x survives the ".." after it and nothing climbs above /root.
  EXPECT_EQ(path_join_sanitized("/root", "../../etc/./x\\..\\y"), "/root/etc/x/y");
  EXPECT_EQ(path_join_sanitized("/root", ""), "/root");
  // The group may span several folders, while the name is cleaned as a single one.
  EXPECT_EQ(repo_clone_dir("/root", "team/sub", "App:1"),
            std::filesystem::path("/root/team/sub/App_1"));
  // A name that cleans to nothing gives no folder at all; falling back to /root/team would clone
  // into the group's own folder.
  EXPECT_EQ(repo_clone_dir("/root", "team", ".."), std::nullopt);
}

}  // namespace
}  // namespace qm::gitops
