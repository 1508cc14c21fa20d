// Reading git's porcelain v2 status report.
#include "qm/gitops/git_status.h"

#include <gtest/gtest.h>

namespace qm::gitops {
namespace {

using std::nullopt;
using std::optional;
using std::string;

// Feeds hand-written reports to porcelain_v2_parse and compares nine fields of the GitStatus it
// returns. Each row pairs a report with its expected values, and a single loop checks them all. An
// empty optional means that the header was absent or held a marker such as (initial) or
// (detached), while an empty string means that the header came without a value.
struct Case {
  const char* name;
  const char* report;
  optional<string> branch, oid, upstream;
  // Rows are filled by position, so this order must match the numbers in the table. One file may
  // count twice: "MM" gives staged 1 and modified 1.
  std::uint32_t ahead, behind, staged, modified, conflicted, untracked;
};

TEST(PorcelainV2Parse, Table) {
  // In branch.ab the sign picks the counter, not the position: "+1 +4" leaves ahead at 4 and
  // behind at 0. A bad number spoils only its own counter: 4294967296 is one more than 32 bits
  // hold, so ahead stays 0 while "-1" still sets behind to 1.
  const Case cases[] = {
      {"empty", "", nullopt, nullopt, nullopt, 0, 0, 0, 0, 0, 0},
      {"unborn_branch", "# branch.oid (initial)\n# branch.head main\n", "main", nullopt, nullopt, 0,
       0, 0, 0, 0, 0},
      {"detached", "# branch.oid abc\n# branch.head (detached)\n", nullopt, "abc", nullopt, 0, 0, 0,
       0, 0, 0},
      {"detached_other_case_is_a_name", "# branch.head (Detached)\n", "(Detached)", nullopt,
       nullopt, 0, 0, 0, 0, 0, 0},
      {"upstream_and_behind", "# branch.upstream origin/main\n# branch.ab +0 -5\n", nullopt,
       nullopt, "origin/main", 0, 5, 0, 0, 0, 0},
      {"bad_ahead_keeps_behind", "# branch.ab +x3 -2\n", nullopt, nullopt, nullopt, 0, 2, 0, 0, 0,
       0},
      {"ahead_over_32_bits", "# branch.ab +4294967296 -1\n", nullopt, nullopt, nullopt, 0, 1, 0, 0,
       0, 0},
      {"ahead_with_extra_plus", "# branch.ab ++7 -0\n", nullopt, nullopt, nullopt, 7, 0, 0, 0, 0,
       0},
      {"later_token_wins", "# branch.ab +1 +4\n", nullopt, nullopt, nullopt, 4, 0, 0, 0, 0, 0},
      {"empty_oid_value", "# branch.oid\n", nullopt, "", nullopt, 0, 0, 0, 0, 0, 0},
      {"value_keeps_spaces", "# branch.head a  b\n", "a  b", nullopt, nullopt, 0, 0, 0, 0, 0, 0},
      {"staged_only", "1 M. N... 100644 100644 100644 a b f\n", nullopt, nullopt, nullopt, 0, 0, 1,
       0, 0, 0},
      {"modified_only", "1 .M N... 100644 100644 100644 a b f\n", nullopt, nullopt, nullopt, 0, 0,
       0, 1, 0, 0},
      {"both_columns", "1 MM N... 100644 100644 100644 a b f\n", nullopt, nullopt, nullopt, 0, 0, 1,
       1, 0, 0},
      {"rename", "2 R. N... 100644 100644 100644 a b R100 new\told\n", nullopt, nullopt, nullopt, 0,
       0, 1, 0, 0, 0},
      {"unmerged", "u UU N... 1 2 3 4 a b c f\n", nullopt, nullopt, nullopt, 0, 0, 0, 0, 1, 0},
      {"untracked_and_ignored", "? new file\n! ignored\n", nullopt, nullopt, nullopt, 0, 0, 0, 0, 0,
       1},
      {"crlf_lines", "# branch.head main\r\n? x\r\n", "main", nullopt, nullopt, 0, 0, 0, 0, 0, 1},
      {"hash_letter_is_ignored", "#branch.head main\n", nullopt, nullopt, nullopt, 0, 0, 0, 0, 0,
       0},
      {"kind_without_field", "1\n?\n", nullopt, nullopt, nullopt, 0, 0, 0, 0, 0, 1},
      {"long_kind_ignored", "11 MM x\n", nullopt, nullopt, nullopt, 0, 0, 0, 0, 0, 0},
      {"no_final_newline", "? a\n? b", nullopt, nullopt, nullopt, 0, 0, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A report cannot fail to parse; unknown or damaged lines just leave the defaults in place.
    GitStatus s = porcelain_v2_parse(c.report);
    EXPECT_EQ(s.branch, c.branch);
    EXPECT_EQ(s.oid, c.oid);
    EXPECT_EQ(s.upstream, c.upstream);
    EXPECT_EQ(s.ahead, c.ahead);
    EXPECT_EQ(s.behind, c.behind);
    EXPECT_EQ(s.staged, c.staged);
    EXPECT_EQ(s.modified, c.modified);
    EXPECT_EQ(s.conflicted, c.conflicted);
    EXPECT_EQ(s.untracked, c.untracked);
  }
}

}  // namespace
}  // namespace qm::gitops
