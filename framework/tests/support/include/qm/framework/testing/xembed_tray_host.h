// framework/testing/xembed_tray_host.h — the least an XEmbed notification area does: it owns
// the system-tray selection of screen 0 and docks the icons that ask, side by side in a bar of
// its own.
#pragma once

#include <memory>

namespace qm::framework::test {

class XEmbedTrayHost {
 public:
  // Maps the bar at (x, y) of the root window, in physical pixels, and announces itself as the
  // notification area. ok() is false without an X display or when another client holds the
  // selection.
  XEmbedTrayHost(int x, int y);
  XEmbedTrayHost(const XEmbedTrayHost&) = delete;
  XEmbedTrayHost& operator=(const XEmbedTrayHost&) = delete;
  // Gives up the selection and removes the bar.
  ~XEmbedTrayHost();

  bool ok() const;
  // Handles what reached the host since the last call (dock requests); call it while the main
  // loop runs. Returns the number of icons docked and shown in the bar so far.
  int serve();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::framework::test
