// ssh/peer.h — the process chain of an agent client and the texts that name the client.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::ssh {

// One process of a client's chain.
struct PeerProcess {
  std::string name;                 // executable file name (without a final ".exe"/".EXE")
  std::optional<std::string> path;  // full executable path; none when it cannot be read
  std::uint32_t pid = 0;

  friend bool operator==(const PeerProcess&, const PeerProcess&) = default;
};

// A chain never holds more processes than this.
inline constexpr std::size_t kMaxPeerChain = 12;

// The process and its parent's id, read from /proc; nullopt when the process is gone.
std::optional<std::pair<PeerProcess, std::uint32_t>> process_info(std::uint32_t pid);

// Finds a process and its parent; process_info in the program, a table in tests.
using ProcessLookup =
    std::function<std::optional<std::pair<PeerProcess, std::uint32_t>>(std::uint32_t)>;

// The client first, then its parent and so on: stops below pid 2, at kMaxPeerChain elements, at
// a pid already in the chain and at a process that cannot be found.
std::vector<PeerProcess> peer_chain(std::uint32_t pid, const ProcessLookup& lookup = process_info);

// Index of the application the user launched: the element just before the first desktop-session
// process, when that one sits at index 2 or later.
std::optional<std::size_t> peer_app_index(const std::vector<PeerProcess>& chain);
// The application's name (a ".app" bundle component of its path, else its name).
std::optional<std::string> peer_app_name(const std::vector<PeerProcess>& chain);
// Names of the commands between the application and the client, outermost first, without
// shells, terminals and similar wrappers.
std::vector<std::string> peer_command_names(const std::vector<PeerProcess>& chain);
// Short text: "App · outermost command", either alone, or "未知程序".
std::string peer_client_name(const std::vector<PeerProcess>& chain);
// Long text: "App · cmd → cmd → client", either part alone, or "未知程序".
std::string peer_description(const std::vector<PeerProcess>& chain);
// True when some element has that pid.
bool peer_chain_has_pid(const std::vector<PeerProcess>& chain, std::uint32_t pid);
// False for wrapper names (shells, terminals, sudo, env, ...), compared lower-cased.
bool peer_name_is_meaningful(std::string_view name);

}  // namespace qm::ssh
