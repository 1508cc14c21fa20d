// Client identification: synthetic chains for the naming rules, and the real chain of a child.
#include "qm/ssh/peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

namespace qm::ssh {
namespace {

// Builds a chain from (name, path) pairs, client first, with pids 100, 101, ...
std::vector<PeerProcess> chain_of(std::vector<std::pair<std::string, std::string>> elems) {
  std::vector<PeerProcess> out;
  std::uint32_t pid = 100;
  for (auto& [name, path] : elems) {
    out.push_back({name, path.empty() ? std::nullopt : std::optional(path), pid++});
  }
  return out;
}

TEST(PeerText, NamesTheApplicationAndTheCommands) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> chain;
    const char* client;
    const char* description;
  };
  const Case kCases[] = {
      {"editor_git_ssh",
       {{"ssh", ""}, {"git", ""}, {"Code", ""}, {"explorer", ""}},
       "Code · git",
       "Code · git → ssh"},
      {"terminal_shell_skipped",
       {{"ssh", ""}, {"bash", ""}, {"gnome-terminal-server", ""}, {"systemd", ""}},
       "gnome-terminal-server · ssh",
       "gnome-terminal-server · ssh"},
      {"started_by_the_shell_directly",
       {{"ssh", ""}, {"explorer", ""}},
       "explorer",
       "explorer → ssh"},
      {"anchor_in_any_ascii_case",
       {{"ssh", ""}, {"git", ""}, {"App", ""}, {"EXPLORER", ""}},
       "App · git",
       "App · git → ssh"},
      {"bundle_name_from_path",
       {{"ssh", ""}, {"Tool", "/opt/Tool.app/bin/tool"}, {"explorer", ""}},
       "Tool · ssh",
       "Tool · ssh"},
      {"no_anchor_takes_first_four",
       {{"ssh", ""}, {"git", ""}, {"make", ""}, {"sh", ""}, {"python", ""}},
       "make",
       "make → git → ssh"},
      {"wrappers_compared_lower_cased", {{"ssh", ""}, {"BASH", ""}}, "ssh", "ssh"},
      {"empty_chain", {}, "未知程序", "未知程序"},
      {"only_wrappers", {{"sh", ""}, {"sudo", ""}}, "未知程序", "未知程序"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto chain = chain_of(c.chain);
    EXPECT_EQ(peer_client_name(chain), c.client);
    EXPECT_EQ(peer_description(chain), c.description);
  }
}

TEST(PeerChain, StopsAtTheLimitsOfTheWalk) {
  // pid -> parent; 5 -> 4 -> 3 -> 5 loops, 9 has pid 1 as parent, 20.. is a long line.
  std::map<std::uint32_t, std::uint32_t> parent = {{5, 4}, {4, 3}, {3, 5}, {9, 1}};
  for (std::uint32_t p = 20; p < 40; ++p)
    parent[p] = p + 1;
  ProcessLookup lookup = [&](std::uint32_t pid) {
    std::optional<std::pair<PeerProcess, std::uint32_t>> out;
    if (auto it = parent.find(pid); it != parent.end()) {
      out = std::pair{PeerProcess{"p" + std::to_string(pid), std::nullopt, pid}, it->second};
    }
    return out;
  };
  EXPECT_EQ(peer_chain(5, lookup).size(), 3u);    // the loop ends at the repeated pid
  EXPECT_EQ(peer_chain(9, lookup).size(), 1u);    // pid 1 never enters
  EXPECT_EQ(peer_chain(20, lookup).size(), 12u);  // at most 12 elements
  EXPECT_TRUE(peer_chain(0, lookup).empty());
  EXPECT_TRUE(peer_chain(77, lookup).empty());  // unknown process
  EXPECT_TRUE(peer_chain_has_pid(peer_chain(5, lookup), 3));
}

TEST(PeerChain, ReadsTheRealProcessTable) {
  const auto chain = peer_chain(static_cast<std::uint32_t>(::getpid()));
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain[0].pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(chain[0].name, "qm_ssh_tests");
  ASSERT_TRUE(chain[0].path);
  EXPECT_TRUE(chain[0].path->ends_with("/qm_ssh_tests"));
  if (chain.size() > 1) {
    EXPECT_EQ(chain[1].pid, static_cast<std::uint32_t>(::getppid()));
  }
}

}  // namespace
}  // namespace qm::ssh
