/*
 * Checks the start-up test that compares the states a command table needs with those registered.
 * missing_state goes through the rows in table order, and through a row's states in declaration
 * order, and reports the first one absent. The handlers are not called here: their rows matter for
 * the parameter descriptors they list.
 */
#include "qm/app/command/state_check.h"

#include <gtest/gtest.h>

#include "qm/app/command/command.h"

namespace qm::app::state_check_test {

// The expected messages spell these types with their full namespace, so moving or renaming one
// changes the texts below.
struct Vault {};
struct Clock {};

Nothing takes_vault(Vault&) {
  return {};
}
Nothing takes_clock_and_vault(AppHandle&, Clock&, Vault&) {
  return {};
}
Nothing takes_nothing(std::string) {
  return {};
}

constexpr std::array kRows = {
    command<"plain", Mode::kDirect, &takes_nothing, ArgParam<"text", arg_string>>(),
    command<"status", Mode::kPool, &takes_vault, StateParam<Vault, "vault">>(),
    command<"tick", Mode::kTask, &takes_clock_and_vault, AppParam, StateParam<Clock, "clock">,
            StateParam<Vault, "vault">>(),
};

TEST(StateCheckTest, NamesTheFirstMissingStateOfTheTable) {
  Vault vault;
  Clock clock;
  // With the vault alone registered, `status` is satisfied and the search goes on to `tick`, whose
  // clock is named; with the clock alone it already stops at `status`.
  const struct {
    const char* name;
    bool vault;
    bool clock;
    std::optional<std::string> missing;
  } kCases[] = {
      {"nothing_registered", false, false,
       "start-up registered no qm::app::state_check_test::Vault for `vault` of command `status`"},
      {"vault_only", true, false,
       "start-up registered no qm::app::state_check_test::Clock for `clock` of command `tick`"},
      {"clock_only", false, true,
       "start-up registered no qm::app::state_check_test::Vault for `vault` of command `status`"},
      {"both", true, true, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StateRegistry states;
    if (c.vault)
      states.manage(vault);
    if (c.clock)
      states.manage(clock);
    EXPECT_EQ(missing_state(make_command_table<kRows>(), states), c.missing);
  }
}

TEST(StateCheckTest, RowsKnowTheirStatesInDeclarationOrder) {
  ASSERT_EQ(kRows[0].needs.size(), 0u);
  // Three parameters but two needs: AppParam is no registered state and adds none.
  ASSERT_EQ(kRows[2].needs.size(), 2u);
  EXPECT_EQ(kRows[2].needs[0].field, "clock");
  EXPECT_EQ(kRows[2].needs[1].type, "qm::app::state_check_test::Vault");
}

}  // namespace qm::app::state_check_test
