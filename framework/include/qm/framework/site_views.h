// framework/site_views.h — remote sites shown in child web views laid over a window's own page,
// below its top bar, in a web context of their own: their cookies and storage persist in their
// own folders and never mix with the program's pages, and they get no command bridge, no
// events and no access to the program's asset scheme. An address that does not load shows a
// page of ours in place of the engine's, as plain HTML without scripts or bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "qm/framework/website_data.h"
#include "qm/framework/window.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace qm::framework {

// The top bar's height in logical pixels, which the window's page draws.
inline constexpr double kSiteBarHeight = 52;

// The bar's height in physical pixels at a scale factor: 52 × scale rounded half away from
// zero, saturated to 32 bits; 0 when it is not a number.
std::int32_t site_bar_height(double scale);

struct ViewBounds {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ViewBounds&, const ViewBounds&) = default;
};

// Where a child view goes in a client area of the given physical size: below the bar, the whole
// width, at least 1 × 1.
ViewBounds site_view_bounds(std::int64_t client_width, std::int64_t client_height, double scale);

// What a site view reports, on the main thread.
struct SiteViewHooks {
  // A page started or finished loading (two calls per navigation).
  std::function<void(const std::string& url)> page_load;
  // A page asked for a new window on a mailto: or tel: address, which belongs to the system's
  // handler, or the user chose "用浏览器打开" on the page shown for an address that did not
  // load; no window is opened.
  std::function<void(const std::string& url)> hand_over;
};

// How a site's request for a new window is answered, by the address's scheme: http, https,
// blob and about:blank open in a window of their own; mailto and tel go to the system; every
// other one (data:, file:, the program's scheme, ...) opens nothing.
enum class NewWindowAnswer : std::uint8_t { kOpen, kHandOver, kDeny };
NewWindowAnswer new_window_answer(const std::string& url);

// Whether a site view may navigate to the address: never to the program's scheme nor to file:.
bool site_navigation_allowed(const std::string& url);

class SiteContext {
 public:
  // Main thread only, after GTK is initialised. The folders are made private (0700) before the
  // web engine writes there; cookies persist in them. `page_tokens` is the style sheet of the
  // interface's tokens in both colour schemes that our error page is drawn with.
  SiteContext(const WebsiteDataFolders& folders, std::string page_tokens);
  SiteContext(const SiteContext&) = delete;
  SiteContext& operator=(const SiteContext&) = delete;
  ~SiteContext();

  // Adds a hidden child view to a window built with child views, loading `url`, and answers it
  // (owned by the window). Nullptr when the window has no child layer. Main thread only.
  WebKitWebView* add_view(Window& window, const std::string& url, SiteViewHooks hooks);

  // Removes every cookie, storage and cache entry of the sites; `done` runs on the main thread
  // once they are gone. Main thread only.
  void clear_all(std::function<void()> done);

  WebKitWebContext* context() const { return context_; }

 private:
  WebKitWebContext* context_ = nullptr;
};

}  // namespace qm::framework
