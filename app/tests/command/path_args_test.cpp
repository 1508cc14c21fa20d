// Path texts from the page: a NUL inside would make system calls act on a shorter path than
// the one checked, so such texts are refused before any use.
#include "qm/app/command/path_args.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using namespace std::string_literals;

const CmdError kNulRefused{ErrorCode::kBadRequest, "路径不能包含空字符"};

TEST(PathArgs, TextsWithNulAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  const Case kCases[] = {
      {"absolute", "/home/u/repo", false},
      {"relative", "repo", false},
      {"empty", "", false},
      {"non_ascii", "/home/u/仓库", false},
      {"nul_inside", "/home/u/repo\0/../../etc"s, true},
      {"nul_at_end", "/tmp/x\0"s, true},
      {"only_nul", "\0"s, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto path = path_arg(c.text);
    if (c.refused) {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error(), kNulRefused);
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
  EXPECT_TRUE(path_list_arg({}).ok());
}

}  // namespace
}  // namespace qm::app
