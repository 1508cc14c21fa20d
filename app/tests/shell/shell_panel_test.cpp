/*
 * Checks where panel_position puts the panel for a work area and an optional icon rectangle, and
 * which PanelAction a PanelShortcut answers to a press. Time is passed in as an argument, so the
 * tests state instants instead of sleeping. PanelShortcut carries state from call to call: the
 * previous press decides whether the next one is a double press, and a hide reported through
 * hidden_on_focus_loss changes the next answer. The calls within one sequence therefore have to
 * stay in order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qm/app/shell/panel_placement.h"
#include "qm/app/shell/panel_toggle.h"

namespace qm::app::shell {
namespace {

TEST(PanelPlacementTest, NextToTheIconOrCentredAndAlwaysInsideTheWorkArea) {
  // The expected points follow from an icon centre of 1500 + 12 = 1512 and a half panel width of
  // 190: 1512 - 190 = 1322. Without an anchor, x is (1920 - 380) / 2 = 770 and y is 18% of 1040,
  // about 187. The clamped case ends at 1532 + 380 = 1912, a margin of 8 from the right edge. At
  // scale 1.5 the width becomes 570, giving (2880 - 570) / 2 = 1155.
  const WorkArea bottom_bar{0, 0, 1920, 1040, 1.0};
  const struct {
    const char* name;
    WorkArea area;
    std::optional<Rect> anchor;
    Point expected;
  } kCases[] = {
      {"icon_in_a_bottom_taskbar", bottom_bar, Rect{1500, 1048, 24, 24}, {1322, 472}},
      {"icon_near_the_right_edge_is_clamped", bottom_bar, Rect{1800, 1048, 24, 24}, {1532, 472}},
      {"icon_in_a_top_bar_opens_below",
       {0, 32, 1920, 1048, 1.0},
       Rect{1500, 4, 24, 24},
       {1322, 40}},
      {"no_anchor_centred_at_eighteen_percent", bottom_bar, std::nullopt, {770, 187}},
      {"scale_one_and_a_half", {0, 0, 2880, 1560, 1.5}, std::nullopt, {1155, 281}},
      {"work_area_too_small_goes_to_the_margin", {100, 50, 300, 400, 1.0}, std::nullopt, {108, 58}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Point p = panel_position(c.area, c.anchor);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
  }
}

TEST(PanelToggleTest, SinglePressesToggleAndDoublePressOpensTheMainWindow) {
  using namespace std::chrono_literals;
  // One object takes the whole sequence, because each answer depends on the presses before it.
  PanelShortcut shortcut;
  const auto t0 = PanelShortcut::Clock::time_point{} + 1000s;
  EXPECT_EQ(shortcut.press(t0, {}), PanelAction::kShowPanel);
  // A gap of exactly 300 ms is still a double press, and it wins over hiding the visible panel.
  EXPECT_EQ(shortcut.press(t0 + 300ms, {.panel_visible = true}), PanelAction::kShowMain);
  // Right after a double press a new count starts: the panel opens, also over the main window.
  EXPECT_EQ(shortcut.press(t0 + 500ms, {}), PanelAction::kShowPanel);
  // 1500 ms after the last press this is a single one, so the visible panel is hidden.
  EXPECT_EQ(shortcut.press(t0 + 2000ms, {.panel_visible = true}), PanelAction::kHidePanel);
  EXPECT_EQ(shortcut.press(t0 + 4000ms, {}), PanelAction::kShowPanel);
  // A clock that went backwards counts as no time elapsed: a double press.
  EXPECT_EQ(shortcut.press(t0 + 3000ms, {}), PanelAction::kShowMain);
}

// The key grab of the shortcut takes the focus from the panel, which hides, just before the
// press arrives: such a press must count as the one that hides the panel.
TEST(PanelToggleTest, APanelHiddenByLosingTheFocusJustBeforeThePressStaysHidden) {
  using namespace std::chrono_literals;
  struct Step {
    enum { kFocusLossHide, kPress } what;
    std::chrono::milliseconds at;
    WindowFacts facts;
    PanelAction expected;  // presses only
  };
  const auto hide = [](std::chrono::milliseconds at) {
    // The hide step leaves expected value-initialised; the loop below doesn't read it for this
    // kind of step.
    return Step{Step::kFocusLossHide, at, {}, {}};
  };
  // Facts default to no visible panel, since the panel has already hidden itself by the time the
  // press arrives.
  const auto press = [](std::chrono::milliseconds at, PanelAction expected,
                        WindowFacts facts = {}) {
    return Step{Step::kPress, at, facts, expected};
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } kCases[] = {
      {"grab_hides_the_panel_then_the_press_leaves_it_hidden",
       {hide(1000ms), press(1005ms, PanelAction::kHidePanel)}},
      {"a_hide_exactly_300_ms_before_still_counts",
       {hide(1000ms), press(1300ms, PanelAction::kHidePanel)}},
      {"a_hide_301_ms_before_is_an_older_focus_loss",
       {hide(1000ms), press(1301ms, PanelAction::kShowPanel)}},
      {"the_next_single_press_shows_the_panel_again",
       {hide(1000ms), press(1005ms, PanelAction::kHidePanel),
        press(1600ms, PanelAction::kShowPanel)}},
      {"a_press_forgets_the_hide_even_within_300_ms_of_it",
       {hide(1000ms), press(1005ms, PanelAction::kHidePanel), press(1250ms, PanelAction::kShowMain),
        press(1290ms, PanelAction::kShowPanel)}},
      {"the_double_press_still_opens_the_main_window",
       {hide(1000ms), press(1005ms, PanelAction::kHidePanel),
        press(1305ms, PanelAction::kShowMain)}},
      {"a_clock_that_went_backwards_counts_as_no_time",
       {hide(1000ms), press(900ms, PanelAction::kHidePanel)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case keeps a remembered press or hide from leaking into the next
    // one.
    PanelShortcut shortcut;
    const auto t0 = PanelShortcut::Clock::time_point{} + 1000s;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.at.count());
      if (step.what == Step::kFocusLossHide)
        shortcut.hidden_on_focus_loss(t0 + step.at);
      else
        EXPECT_EQ(shortcut.press(t0 + step.at, step.facts), step.expected);
    }
  }
}

}  // namespace
}  // namespace qm::app::shell
