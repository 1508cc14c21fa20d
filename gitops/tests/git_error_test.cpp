// Messages of git failures.
#include "qm/gitops/git_error.h"

#include <gtest/gtest.h>

namespace qm::gitops {
namespace {

TEST(GitFailureSummary, PicksTheLinesThatMatter) {
  const std::string long_fatal = "fatal: " + std::string(493, 'x');
  struct Case {
    const char* name;
    std::string err;
    std::optional<std::int32_t> code;
    std::string want;
  } cases[] = {
      {"fatal_after_warning", "warning: something\nfatal: repository not found\n", 128,
       "fatal: repository not found"},
      {"two_errors_around_hint", "error: one\nhint: do this\nerror: two\nerror: three\n", 1,
       "error: one error: two"},
      {"last_two_hints", "hint: a\nhint: b\r\nhint: c\n", 1, "hint: b hint: c"},
      {"trimmed_and_blank_lines", "\n   fatal: spaced   \n\n", 128, "fatal: spaced"},
      {"upper_error", "x\nERROR: Repository not found.\n", 128, "ERROR: Repository not found."},
      {"empty_with_code", "", 1, "git 执行失败（退出码 1）"},
      {"blank_without_code", " \n\t\n", std::nullopt, "git 执行失败（退出码 ?）"},
      {"negative_code", "", -1, "git 执行失败（退出码 -1）"},
      {"cut_at_300", long_fatal, 128, long_fatal.substr(0, 300) + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(git_failure_summary(c.err, c.code), c.want);
  }
}

TEST(GitFailureSummary, CutCountsCharactersNotBytes) {
  std::string line = "fatal: ";
  for (int i = 0; i < 400; ++i)
    line += "错";
  std::string got = git_failure_summary(line, 1);
  EXPECT_EQ(got, line.substr(0, 7 + 293 * 3) + "…");
}

TEST(GitErrorDisplay, FixedTextsPerKind) {
  EXPECT_EQ(git_error_display(GitError::not_found()),
            "没有找到 git，请先安装 Git 并确认它在 PATH 中");
  EXPECT_EQ(git_error_display(GitError::timed_out(std::chrono::seconds(300))),
            "超过 300 秒没有完成，已终止");
  EXPECT_EQ(git_error_display(GitError::failed("fatal: x\n", 128)), "git 执行失败：fatal: x");
  EXPECT_EQ(git_error_display(GitError::failed("\n", 1)), "git 执行失败（退出码 1）");
  EXPECT_EQ(git_error_display(GitError::io("No such file or directory")),
            "无法运行 git：No such file or directory");
  EXPECT_EQ(git_error_cause(GitError::failed("fatal: x\n", 128)), "fatal: x");
  EXPECT_EQ(git_error_cause(GitError::io("No such file or directory")),
            "No such file or directory");
  EXPECT_EQ(git_error_display(GitError::cancelled()), "已取消");
}

TEST(GitErrorDisplay, CredentialsInAddressesAreMasked) {
  EXPECT_EQ(git_error_display(GitError::failed(
                "fatal: unable to access 'https://bob:s3cr3t@git.example/x.git/': 403\n", 128)),
            "git 执行失败：fatal: unable to access 'https://***@git.example/x.git/': 403");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ssh://git@host/x", "ssh://***@host/x"},
      {"https://host/x and http://u:p@h/", "https://host/x and http://***@h/"},
      {"//@host", "//@host"},
      {"no address", "no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(redact_userinfo(c.in), c.out);
  }
}

}  // namespace
}  // namespace qm::gitops
