// framework/file_drops.h — files dragged from other programs (a file manager) onto a web view,
// handed to the caller instead of the engine, which would otherwise navigate to a dropped file.
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace qm::framework {

// All run on the main thread. `entered` comes once the drag's paths are known (never with an
// empty list), `left` only after `entered`, and `dropped` once for every drop taken.
struct FileDropHandlers {
  std::function<void(const std::vector<std::string>& paths)> entered;
  std::function<void()> left;
  std::function<void(const std::vector<std::string>& paths)> dropped;
};

// Takes over drags that offer "text/uri-list" and do not start in a web view; drags out of a
// page (a link, selected text) stay the engine's. The handlers live as long as the view.
void forward_file_drops(WebKitWebView* view, FileDropHandlers handlers);

}  // namespace qm::framework
