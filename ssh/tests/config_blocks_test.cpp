// The program's two blocks in the SSH client configuration: replaced in place, the agent block
// first and the key-file block directly below it, every other byte kept.
#include <gtest/gtest.h>

#include "qm/ssh/config_blocks.h"

namespace qm::ssh {
namespace {

const std::string kFiles = key_files_config_block({"/h/.ssh/id_ed25519_w", "/h/.ssh/id_rsa"});
const std::string kFilesOther = key_files_config_block({"/h/.ssh/id_x"});
const std::string kAgent = *agent_config_block("/run/q/agent.sock");

TEST(ConfigBlocks, BlockTexts) {
  EXPECT_EQ(kFiles,
            "# >>> Quivermarsh 私钥文件（自动维护，请勿手改）\nHost *\n"
            "  IdentityFile \"/h/.ssh/id_ed25519_w\"\n  IdentityFile \"/h/.ssh/id_rsa\"\n"
            "# <<< Quivermarsh 私钥文件\n");
  EXPECT_EQ(kAgent,
            "# >>> Quivermarsh SSH Agent（自动维护，请勿手改）\nHost *\n"
            "  IdentityAgent \"/run/q/agent.sock\"\n# <<< Quivermarsh SSH Agent\n");
  for (const char* bad : {"/a\"b", "/a\nb", "/a\rb"}) {
    EXPECT_FALSE(config_path_quotable(bad)) << bad;
    EXPECT_FALSE(agent_config_block(bad).has_value()) << bad;
  }
  EXPECT_TRUE(config_path_quotable("/a b\\c"));
}

TEST(ConfigBlocks, Replacement) {
  struct Case {
    const char* title;
    std::string before;
    ConfigBlock which;
    std::optional<std::string> block;
    std::string after;
  };
  const std::string user = "Host example\r\n  User me\r\n";
  const Case kCases[] = {
      {"new file", "", ConfigBlock::kKeyFiles, kFiles, kFiles + "\n"},
      {"on top of the user's lines, CRLF kept", user, ConfigBlock::kKeyFiles, kFiles,
       kFiles + "\n" + user},
      {"replaced with its blank line", kFiles + "\n" + user, ConfigBlock::kKeyFiles, kFilesOther,
       kFilesOther + "\n" + user},
      {"removed with the blank line after it", kFiles + " \t\n" + user, ConfigBlock::kKeyFiles,
       std::nullopt, user},
      {"removed without a blank line after it", kFiles + user, ConfigBlock::kKeyFiles, std::nullopt,
       user},
      {"markers with trailing space are recognised",
       "# >>> Quivermarsh 私钥文件（自动维护，请勿手改）  \r\nx\n# <<< Quivermarsh 私钥文件\t\n" +
           user,
       ConfigBlock::kKeyFiles, std::nullopt, user},
      {"an indented marker is no marker", "  " + kFiles + user, ConfigBlock::kKeyFiles,
       std::nullopt, "  " + kFiles + user},
      {"a begin marker without an end keeps the text whole",
       "# >>> Quivermarsh 私钥文件（自动维护，请勿手改）\nHost *\n" + user, ConfigBlock::kKeyFiles,
       kFiles, kFiles + "\n# >>> Quivermarsh 私钥文件（自动维护，请勿手改）\nHost *\n" + user},
      {"key files go below the agent block", kAgent + "\n" + user, ConfigBlock::kKeyFiles, kFiles,
       kAgent + "\n" + kFiles + "\n" + user},
      {"the agent block goes above the key files", kFiles + "\n" + user, ConfigBlock::kAgent,
       kAgent, kAgent + "\n" + kFiles + "\n" + user},
      {"rewriting one keeps the other", kAgent + "\n" + kFiles + "\n" + user, ConfigBlock::kAgent,
       kAgent, kAgent + "\n" + kFiles + "\n" + user},
      {"removing the agent block leaves the key files on top", kAgent + "\n" + kFiles + "\n" + user,
       ConfigBlock::kAgent, std::nullopt, kFiles + "\n" + user},
      {"removing the key files leaves the agent block", kAgent + "\n" + kFiles + "\n" + user,
       ConfigBlock::kKeyFiles, std::nullopt, kAgent + "\n" + user},
      {"a block held twice is removed twice, the lines between kept",
       kFiles + "\n" + user + kFilesOther + "Host b\n", ConfigBlock::kKeyFiles, std::nullopt,
       user + "Host b\n"},
      {"a block held twice is written once", user + kAgent + "\n" + kAgent + user,
       ConfigBlock::kAgent, kAgent, kAgent + "\n" + user + user},
      {"removing one kind held twice keeps the other", kAgent + kFiles + "\n" + kAgent + user,
       ConfigBlock::kAgent, std::nullopt, kFiles + "\n" + user},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(config_with_block(c.before, c.which, c.block), c.after);
  }
}

TEST(ConfigBlocks, BeginMarkerFound) {
  EXPECT_TRUE(config_has_block("x\n" + kFiles, ConfigBlock::kKeyFiles));
  EXPECT_FALSE(config_has_block("x\n" + kFiles, ConfigBlock::kAgent));
  EXPECT_TRUE(config_has_block(kAgent, ConfigBlock::kAgent));
}

}  // namespace
}  // namespace qm::ssh
