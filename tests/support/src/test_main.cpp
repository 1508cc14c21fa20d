// The main function of every GoogleTest program: the tests run in a private home, and each test
// fails that finds the account's real ~/.ssh or repositories' root changed after it ran. A
// program may run many tests (a shard of them, or all); each starts in an empty home and in the
// folder the program started in, as it would in a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "qm/testing/account_home_watch.h"
#include "qm/testing/private_home.h"

namespace {

class AccountHomeGuard : public testing::EmptyTestEventListener {
 public:
  explicit AccountHomeGuard(const qm::test::PrivateHome& home)
      : home_(home), start_folder_(std::filesystem::current_path()), watch_(home.account_home) {}

  void OnTestStart(const testing::TestInfo&) override {
    qm::test::refresh_private_home(home_);
    std::error_code ignored;
    std::filesystem::current_path(start_folder_, ignored);
    watch_.reset();
  }

  // Listeners hear of a test's end in reverse order, so this failure is counted and printed
  // before the result line of the test.
  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& folder : watch_.changed())
      ADD_FAILURE() << "the account's real " << folder
                    << " changed while this test ran; tests write only their own folders";
  }

 private:
  const qm::test::PrivateHome& home_;
  const std::filesystem::path start_folder_;
  qm::test::AccountHomeWatch watch_;
};

}  // namespace

int main(int argc, char** argv) {
  qm::test::PrivateHome home;
  if (const auto failed = qm::test::enter_private_home(home)) {
    std::fprintf(stderr, "no private home for the tests: %s\n", failed->c_str());
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new AccountHomeGuard(home));
  const int result = RUN_ALL_TESTS();
  qm::test::remove_private_home(home);
  return result;
}
