// framework/file_drag_events.h — the events a page receives while files of other programs are
// dragged over its window: their names, the paths they carry, and how those paths are read
// from the drag's "text/uri-list".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::framework {

// Files came over the window: {"paths": [...]}, the local paths the drag carries.
inline constexpr std::string_view kDragEnterEvent = "drag-enter";
// They left it again without being dropped: {"paths": []}.
inline constexpr std::string_view kDragLeaveEvent = "drag-leave";
// They were dropped on it: {"paths": [...]}.
inline constexpr std::string_view kDragDropEvent = "drag-drop";

// The absolute local paths named by a text/uri-list (lines ending in CRLF or LF, "#" lines are
// comments), in their order. Only file URIs without a host or with "localhost" become paths;
// a path whose bytes are not valid UTF-8 is left out, since a page can take only text.
std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list);

// The payload of the three events.
std::string drag_paths_payload(std::span<const std::string> paths);

}  // namespace qm::framework
