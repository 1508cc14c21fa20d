/*
 * Checks that a secret put on the clipboard is removed again after a delay, on lock or on exit,
 * but only while the clipboard still holds it. Each successful copy raises a generation number and
 * schedules a clearing on the timers. When a clearing runs, it acts only if its generation is
 * still the current one and the clipboard text still matches the secret. Time comes from manual
 * timers, so nothing happens until a test advances them.
 */
#include "qm/platform/secret_clipboard.h"

#include <gtest/gtest.h>

#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_clipboard.h"

namespace qm::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class SecretClipboardTest : public ::testing::Test {
 protected:
  Result<void, ClipboardError> copy(std::string_view secret, seconds delay = seconds{30}) {
    return secrets_.copy_secret(SecretString(secret), delay);
  }

  MemoryClipboard clipboard_;
  ManualTimers timers_;
  // Has to be declared after the clipboard and the timers, since it is built from both.
  SecretClipboard secrets_{clipboard_, timers_};
};

TEST_F(SecretClipboardTest, SecretIsMarkedAndClearedAfterTheDelay) {
  ASSERT_TRUE(copy("hunter2", seconds{5}).ok());
  EXPECT_EQ(clipboard_.text(), "hunter2");
  EXPECT_EQ(clipboard_.content(), ClipboardContent::kSecret);
  EXPECT_EQ(secrets_.generation(), 1u);
  // Stops one millisecond short of the 5 seconds, so the next step proves that the clearing runs
  // exactly when the delay is reached.
  timers_.advance(milliseconds{4999});
  EXPECT_EQ(clipboard_.text(), "hunter2");
  timers_.advance(milliseconds{1});
  EXPECT_EQ(clipboard_.text(), std::nullopt);
  EXPECT_EQ(clipboard_.clears(), 1);
}

TEST_F(SecretClipboardTest, LaterSecretOwnsTheClearing) {
  ASSERT_TRUE(copy("A", seconds{30}).ok());
  timers_.advance(seconds{10});
  ASSERT_TRUE(copy("B", seconds{30}).ok());
  timers_.advance(seconds{20});  // A's delay has passed: it finds the generation changed
  EXPECT_EQ(clipboard_.text(), "B");
  EXPECT_EQ(clipboard_.clears(), 0);
  // B was copied at 10 s with a delay of 30 s, so it is due at 40 s, and 10 + 20 + 10 gets there.
  timers_.advance(seconds{10});
  EXPECT_EQ(clipboard_.text(), std::nullopt);
  EXPECT_EQ(clipboard_.clears(), 1);
}

TEST_F(SecretClipboardTest, ClipboardChangedByOthersIsLeftAlone) {
  struct Case {
    const char* name;
    void (*change)(MemoryClipboard&);
    std::optional<std::string> expected_after;
    int clears;
  };
  const Case cases[] = {
      {"other_text_copied_elsewhere",
       [](MemoryClipboard& c) { (void)c.write_text("other", ClipboardContent::kPlain); }, "other",
       0},
      {"image_copied_elsewhere", [](MemoryClipboard& c) { c.put_non_text(); }, std::nullopt, 0},
      // A plain copy of the same text keeps generation and digest, so it is cleared.
      {"same_text_by_plain_copy",
       [](MemoryClipboard& c) { (void)c.write_text("s3cret", ClipboardContent::kPlain); },
       std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These locals replace the fixture's objects, so each row starts with an empty clipboard, no
    // pending timers and a clear count of zero.
    MemoryClipboard clipboard;
    ManualTimers timers;
    SecretClipboard secrets(clipboard, timers);
    ASSERT_TRUE(secrets.copy_secret(SecretString("s3cret"), seconds{5}).ok());
    c.change(clipboard);
    timers.advance(seconds{5});
    EXPECT_EQ(clipboard.text(), c.expected_after);
    // The count is needed beside the text: after an image is copied and after a clearing the text
    // is absent in both cases, and only the count tells them apart.
    EXPECT_EQ(clipboard.clears(), c.clears);
  }
}

TEST_F(SecretClipboardTest, FailedCopyKeepsTheEarlierClearing) {
  ASSERT_TRUE(copy("A", seconds{5}).ok());
  clipboard_.fail_writes_with(
      "The native clipboard is not accessible due to being held by "
      "another party.");
  auto failed = copy("B", seconds{5});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text,
            "The native clipboard is not accessible due to being held by another party.");
  // The generation may not move on a failed copy. At 2, the pending clearing of A would take
  // itself for outdated and leave A on the clipboard.
  EXPECT_EQ(secrets_.generation(), 1u);
  EXPECT_EQ(timers_.pending(), 1u) << "no clearing starts for a failed copy";
  timers_.advance(seconds{5});
  EXPECT_EQ(clipboard_.text(), std::nullopt);
}

// A lock brings the clearing forward to now, on the timers, with the rule of the timed one.
TEST_F(SecretClipboardTest, LockClearsAnUnchangedSecretOnTheTimersAtOnce) {
  ASSERT_TRUE(copy("A").ok());
  secrets_.clear_on_lock();
  EXPECT_EQ(clipboard_.text(), "A") << "never on the locking thread's stack";
  // Advancing by zero runs what is already due, which is how the clearing scheduled by the lock
  // gets its turn.
  timers_.advance(milliseconds{0});
  EXPECT_EQ(clipboard_.text(), std::nullopt);
  // The 30 second clearing from the original copy is still pending after the lock and comes due
  // here; it must not clear a second time.
  timers_.advance(seconds{30});
  EXPECT_EQ(clipboard_.clears(), 1) << "the timed clearing finds nothing left";

  // Once the last secret is cleared a lock schedules nothing.
  ASSERT_TRUE(clipboard_.write_text("plain", ClipboardContent::kPlain).ok());
  secrets_.clear_on_lock();
  EXPECT_EQ(timers_.pending(), 0u);
  EXPECT_EQ(clipboard_.text(), "plain");

  // What the user put there since the copy is theirs.
  ASSERT_TRUE(copy("B").ok());
  ASSERT_TRUE(clipboard_.write_text("mine", ClipboardContent::kPlain).ok());
  secrets_.clear_on_lock();
  timers_.advance(milliseconds{0});
  EXPECT_EQ(clipboard_.text(), "mine");
}

TEST_F(SecretClipboardTest, OrderlyExitClearsAnUnchangedSecretOnly) {
  ASSERT_TRUE(copy("A").ok());
  // Unlike the lock, the exit clears within the call itself: the timers are not advanced before
  // the check.
  secrets_.clear_on_exit();
  EXPECT_EQ(clipboard_.text(), std::nullopt);

  ASSERT_TRUE(copy("B").ok());
  ASSERT_TRUE(clipboard_.write_text("mine", ClipboardContent::kPlain).ok());
  secrets_.clear_on_exit();
  EXPECT_EQ(clipboard_.text(), "mine");

  // After the timed clearing there is nothing left for the exit to do.
  MemoryClipboard other;
  ManualTimers timers;
  SecretClipboard secrets(other, timers);
  ASSERT_TRUE(secrets.copy_secret(SecretString("C"), seconds{5}).ok());
  timers.advance(seconds{5});
  // The same text is put back, so a comparison of content alone would match. It survives because
  // the timed clearing has already ended this secret's claim on the clipboard.
  ASSERT_TRUE(other.write_text("C", ClipboardContent::kPlain).ok());
  secrets.clear_on_exit();
  EXPECT_EQ(other.text(), "C");
}

TEST_F(SecretClipboardTest, ClearingOutlivesTheSecretClipboard) {
  {
    // The clipboard and timers belong to the fixture and outlive this object. The clearing it
    // scheduled must therefore not depend on the object itself, which is destroyed before the
    // delay ends.
    SecretClipboard short_lived(clipboard_, timers_);
    ASSERT_TRUE(short_lived.copy_secret(SecretString("x"), seconds{1}).ok());
  }
  timers_.advance(seconds{1});
  EXPECT_EQ(clipboard_.text(), std::nullopt);
}

}  // namespace
}  // namespace qm::platform
