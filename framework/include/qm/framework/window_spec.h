// framework/window_spec.h — how a window of the program is built.
#pragma once

#include <optional>
#include <string>

namespace qm::framework {

struct WindowSpec {
  std::string label;  // unique among the open windows
  std::string url;    // relative to the asset root, e.g. "index.html#/main"
  std::string title;
  int width = 800;  // logical pixels
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool decorated = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool take_focus = true;  // the window and its view take the focus when shown
  bool centered = false;
  bool visible = true;  // shown as soon as it is built
  // Child web views can be laid over the window's own page (site_views.h).
  bool child_views = false;
  // Files dragged from other programs onto the window are told to its page as the events of
  // file_drag_events.h, and never reach the engine.
  bool file_drops = false;
};

}  // namespace qm::framework
