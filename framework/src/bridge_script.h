// The script every page of the program's origin gets at document start: the command entry
// (window.__QM__.invoke), event listening (window.__QM__.listen) and the event receiver.
#pragma once

#include <string>
#include <string_view>

namespace qm::framework {

inline constexpr std::string_view kBridgeHandlerName = "qm";

// The script with the launch's bridge key built in.
std::string bridge_script(std::string_view bridge_key);

// The script that hands one event to the page's listeners.
std::string event_script(std::string_view name, std::string_view payload_json);

}  // namespace qm::framework
