// tests/ui_host/page_shim.h — the command bridge the host puts into its pages: window.__QM__
// over the host's loopback transport instead of the program's WebKit messages.
#pragma once

#include <string>
#include <string_view>

namespace qm::ui_host {

// The page as served: the shim's script placed first in the head, so that it runs before any
// of the interface's scripts. A page without a head gets it in front.
std::string with_page_shim(std::string_view index_html);

}  // namespace qm::ui_host
