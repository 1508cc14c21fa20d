#include <gtest/gtest.h>

#include "qm/app/shell/panel_placement.h"
#include "qm/app/shell/panel_toggle.h"

namespace qm::app::shell {
namespace {

TEST(PanelPlacementTest, NextToTheIconOrCentredAndAlwaysInsideTheWorkArea) {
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
  PanelShortcut shortcut;
  const auto t0 = PanelShortcut::Clock::time_point{} + 1000s;
  EXPECT_EQ(shortcut.press(t0, {}), PanelAction::kShowPanel);
  EXPECT_EQ(shortcut.press(t0 + 300ms, {.panel_visible = true}), PanelAction::kShowMain);
  // Right after a double press a new count starts: with the main window visible and focused,
  // the press hides it.
  EXPECT_EQ(shortcut.press(t0 + 500ms, {.main_visible = true, .main_focused = true}),
            PanelAction::kHideMain);
  EXPECT_EQ(shortcut.press(t0 + 2000ms, {.panel_visible = true}), PanelAction::kHidePanel);
  // Main window visible but another program focused: the panel opens.
  EXPECT_EQ(shortcut.press(t0 + 4000ms, {.main_visible = true}), PanelAction::kShowPanel);
  // A clock that went backwards counts as no time elapsed: a double press.
  EXPECT_EQ(shortcut.press(t0 + 3000ms, {}), PanelAction::kShowMain);
}

}  // namespace
}  // namespace qm::app::shell
