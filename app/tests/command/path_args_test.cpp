// Path texts from the page: a NUL inside would make system calls act on a shorter path than
// the one checked, and a relative path would be taken against the working folder, so such
// texts are refused before any use.
#include "qm/app/command/path_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm::app {
namespace {

using namespace std::string_literals;

const CmdError kNulRefused{ErrorCode::kBadRequest, "路径不能包含空字符"};

CmdError relative_refused(const std::string& echoed) {
  return {ErrorCode::kBadRequest, "路径必须是绝对路径：" + echoed};
}

TEST(PathArgs, OnlyAbsoluteTextsWithoutNulAreTaken) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<CmdError> refused;
  };
  const Case kCases[] = {
      {"absolute", "/home/u/repo", std::nullopt},
      {"non_ascii", "/home/u/仓库", std::nullopt},
      {"climbing but absolute", "/home/u/../v", std::nullopt},
      // The working folder is nobody's choice: a relative path would be taken against it.
      {"relative", "repo", relative_refused("repo")},
      {"climbing out", "../../etc/passwd", relative_refused("../../etc/passwd")},
      {"dot", "./x", relative_refused("./x")},
      {"tilde is no home here", "~/x", relative_refused("~/x")},
      {"empty", "", relative_refused("")},
      {"long relative text echoed cut", std::string(100, 'a'),
       relative_refused(std::string(64, 'a') + "…")},
      {"nul_inside", "/home/u/repo\0/../../etc"s, kNulRefused},
      {"nul_at_end", "/tmp/x\0"s, kNulRefused},
      {"only_nul", "\0"s, kNulRefused},
      {"nul in a relative text", "a\0b"s, kNulRefused},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto path = path_arg(c.text);
    if (c.refused) {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error(), *c.refused);
    } else {
      ASSERT_TRUE(path.ok());
      EXPECT_EQ(path->native(), c.text);
    }
  }
}

TEST(PathArgs, OptionalAndListForms) {
  auto none = opt_path_arg(std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(opt_path_arg("a\0b"s).error(), kNulRefused);

  auto list = path_list_arg({"/a", "/b"});
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(*list, (std::vector<std::filesystem::path>{"/a", "/b"}));
  // One bad text fails the whole list, wherever it stands.
  EXPECT_EQ(path_list_arg({"/a", "/b\0"s}).error(), kNulRefused);
  EXPECT_EQ(path_list_arg({"/a", "b"}).error(), relative_refused("b"));
  EXPECT_EQ(opt_path_arg("b").error(), relative_refused("b"));
  EXPECT_TRUE(path_list_arg({}).ok());
}

}  // namespace
}  // namespace qm::app
