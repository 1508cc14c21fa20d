/*
 * Pins down how accelerator texts are read: accepted spellings become a modifier mask and one key
 * code, malformed ones give an empty result, and spellings of the same combination compare equal.
 */
#include "qm/framework/accelerator.h"

#include <gtest/gtest.h>

namespace qm::framework {
namespace {

// Modifier names match in any case, and short key names become full codes: "ctrl+shift+k" gives
// kCtrl | kShift with "KeyK".
TEST(AcceleratorTest, ParsesModifiersAndCodeNames) {
  const struct {
    const char* text;
    std::uint8_t modifiers;
    const char* code;
  } kCases[] = {
      {"CommandOrControl+Shift+Space", kCtrl | kShift, "Space"},
      {"ctrl+shift+k", kCtrl | kShift, "KeyK"},
      {"Alt+KeyK", kAlt, "KeyK"},
      {"Alt+1", kAlt, "Digit1"},
      {"CmdOrCtrl+Digit7", kCtrl, "Digit7"},
      {"F13", 0, "F13"},
      {"Shift+F20", kShift, "F20"},
      {"Super+L", kSuper, "KeyL"},
      {"Control+Alt+Delete", kCtrl | kAlt, "Delete"},
      {"Ctrl+Shift+Esc", kCtrl | kShift, "Escape"},
      {"Alt+Up", kAlt, "ArrowUp"},
      {"Ctrl+Alt+Numpad1", kCtrl | kAlt, "Numpad1"},
      {"Alt+Backquote", kAlt, "Backquote"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto a = parse_accelerator(c.text);
    // Stops at the first text refused, since the lines below read the result.
    ASSERT_TRUE(a);
    EXPECT_EQ(a->modifiers, c.modifiers);
    EXPECT_EQ(a->code, c.code);
  }
}

// The key must come last and stand alone: "K+Ctrl" and "Ctrl+K+J" fail, as does the empty part in
// "Ctrl++K".
TEST(AcceleratorTest, RefusesWhatIsNotOneKeyWithModifiers) {
  for (const char* bad : {"", "Ctrl+Shift", "Ctrl++K", "Ctrl+K+J", "K+Ctrl", "Ctrl+Nope", "F25",
                          "F0", "Hyper+K", "+K", "Ctrl+"})
    EXPECT_FALSE(parse_accelerator(bad)) << bad;
}

TEST(AcceleratorTest, SameCombinationWhateverTheSpelling) {
  EXPECT_EQ(parse_accelerator("CommandOrControl+Shift+L"), parse_accelerator("shift+ctrl+KeyL"));
  EXPECT_NE(parse_accelerator("Ctrl+Shift+L"), parse_accelerator("Ctrl+Alt+L"));
}

}  // namespace
}  // namespace qm::framework
