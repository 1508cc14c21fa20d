// The script every page of the program's origin gets at document start: the command entry
// (window.__QM__.invoke), event listening (window.__QM__.listen) and the event receiver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::framework {

inline constexpr std::string_view kBridgeHandlerName = "qm";

// The script with the launch's bridge key built in.
std::string bridge_script(std::string_view bridge_key);

// The script that hands one event to the page's listeners.
std::string event_script(std::string_view name, std::string_view payload_json);
// The script that hands notice `seq`, an event aimed at this window, to the page's listeners;
// its value is the number of listeners that heard it (0 also before the page's bridge exists).
std::string notice_script(std::string_view name, std::string_view payload_json, std::uint64_t seq);
// The answer to a page's claim of a kept notice: its number, its age and its payload, as the
// JSON object the page's bridge reads.
std::string claimed_notice(std::uint64_t seq, std::int64_t age_ms, std::string_view payload_json);

}  // namespace qm::framework
