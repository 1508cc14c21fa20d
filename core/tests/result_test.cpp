/*
 * Pins how QM_TRY_ASSIGN_AS and QM_TRY_AS leave a function when a step fails, turning the step's
 * Low error into the caller's High on the way out. Both wrappers run low_step, which counts its
 * calls through a pointer, so the tests tell from the count whether the code past a failed step
 * ran.
 */
#include "qm/core/result.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

enum class Low { kGone, kBroken };

struct High {
  std::string text;
  friend bool operator==(const High&, const High&) = default;
};

High high_from_low(Low low) {
  return {low == Low::kGone ? "gone" : "broken"};
}

Result<int, Low> low_step(bool fails, Low error, int* calls) {
  ++*calls;
  if (fails)
    return error;
  return 7;
}

// The value after a successful step, so a test sees whether the body went on past the step.
Result<int, High> assign_then_add(bool fails, int* calls) {
  QM_TRY_ASSIGN_AS(const int value, low_step(fails, Low::kBroken, calls), high_from_low);
  return value + 1;
}

Result<void, High> try_then_step(bool fails, int* calls) {
  QM_TRY_AS(low_step(fails, Low::kGone, calls), high_from_low);
  QM_TRY_AS(low_step(false, Low::kGone, calls), high_from_low);
  return {};
}

TEST(ResultTryAsTest, AssignPassesTheValueOnAndAFailureLeavesConverted) {
  int calls = 0;
  const auto passed = assign_then_add(false, &calls);
  ASSERT_TRUE(passed.ok());
  // The 7 from low_step plus the 1 that the body adds past the macro.
  EXPECT_EQ(*passed, 8);

  const auto failed = assign_then_add(true, &calls);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), High{"broken"});
  EXPECT_EQ(calls, 2);
}

TEST(ResultTryAsTest, TryGoesOnAfterASuccessAndLeavesAtAFailure) {
  int calls = 0;
  EXPECT_TRUE(try_then_step(false, &calls).ok());
  EXPECT_EQ(calls, 2);

  // Without the reset the failing run would end at 3, not 1.
  calls = 0;
  const auto failed = try_then_step(true, &calls);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), High{"gone"});
  EXPECT_EQ(calls, 1);  // the step after the failed one never ran
}

}  // namespace
}  // namespace qm
